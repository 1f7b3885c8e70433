// Sprite banks: each modded sprite folder is checked strictly and turned into
// 4-bit frame TIMs, animations and a set table in the archive's own layout,
// so that all of them ship as one virtual field sprite archive.
#include "pc/spr_bank.h"

#include "pc/ext_json.h"
#include "pc/file_limits.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/mods.h"
#include "pc/png_read.h"
#include "pc/port_paths.h"
#include "pc/why_text.h"
#include "shared/le_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// LIST_MAX holds for frames and animations alike, STEPS_MAX for the steps of one animation.
// FRAME_W and FRAME_H are the largest picture sprVramAlloc can place, so raising them here alone
// would let in frames that find no room there.
enum { LIST_MAX = 2048, SETS_MAX = 255, STEPS_MAX = 4096, FRAME_W = 256, FRAME_H = 224, ENTRIES_READ = 1024 };


// A frame already in the bank: the id the JSON gave it and the entry that id stands for. w is the
// stored width, rounded up to a multiple of 4, not the picture's own.
struct DefFrame {
    int id, w, h, entry;
};
// The same pairing for an animation; addSets uses it to turn animation ids into entry numbers.
struct DefAnim {
    int id, entry;
};

// Takes ownership of data (freed on failure); the reason on failure.
int push(SprBank* b, uint8_t* data, size_t len, char* w, size_t wcap) {
    // A null data is the failed allocation of a caller such as addFrames, which hands over
    // frameTim's result unchecked.
    if (!data) return whyFail(w, wcap, "out of memory");
    if (b->n >= SPR_BANK_MAX) {
        free(data);
        return whyFail(w, wcap, "the bank is full (%d entries at most)", SPR_BANK_MAX);
    }
    // Room grows 64, 128, 256 and so on up to SPR_BANK_MAX. The check above keeps n below that
    // limit, so the new capacity is larger than the old. If realloc fails, the old array still
    // stands and the bank is as it was.
    if (b->n == b->cap) {
        const int cap = std::min(b->cap ? b->cap * 2 : 64, (int)SPR_BANK_MAX);
        SprBankEntry* e = (SprBankEntry*)realloc(b->e, sizeof *e * (size_t)cap);
        if (!e) {
            free(data);
            return whyFail(w, wcap, "the bank is full (%d entries at most)", SPR_BANK_MAX);
        }
        b->e = e;
        b->cap = cap;
    }
    b->e[b->n++] = SprBankEntry{data, len};
    return 0;
}

// Callers test this before they cast v->num to int, so the cast stays in range. A null v fails
// like a wrong one.
bool whole(const ExtJson* v, int64_t lo, int64_t hi) { return v && v->t == EXT_NUMBER && extWhole(v->num, lo, hi); }
// Both bounds count as inside; a null v or another kind of value fails.
bool list(const ExtJson* v, int lo, int hi) { return v && v->t == EXT_ARRAY && v->n >= lo && v->n <= hi; }

// The refusal of v, a member `key` of `what` that is given but out of its
// range lo..hi, naming the value.
int rangeFail(char* w, size_t wcap, const std::string& what, const char* key, const ExtJson* v, int64_t lo, int64_t hi) {
    char shown[64];
    return whyFail(w, wcap, "%s: \"%s\" must be a whole number from %lld to %lld, not %s", what.c_str(), key,
                   (long long)lo, (long long)hi, extShown(shown, sizeof shown, v));
}

// The refusal of v, a list `key` of `what` that must hold lo..hi entries.
int listFail(char* w, size_t wcap, const std::string& what, const char* key, const ExtJson* v, int lo, int hi) {
    char shown[64];
    // v must not be null here. An array is shown by its length, as that is what is wrong with it.
    if (v->t == EXT_ARRAY) snprintf(shown, sizeof shown, "a list of %d", v->n);
    else extShown(shown, sizeof shown, v);
    return whyFail(w, wcap, "%s\"%s\" must be a list of %d to %d, not %s", what.c_str(), key, lo, hi, shown);
}

// Why a frame's "image" names no file the sprite's folder holds, or null.
const char* imageFault(const char* name) {
    const size_t n = strlen(name);
    // The separators are tested before the dot, so "../a.png" is told that it leaves the folder
    // and not that it is hidden.
    if (strpbrk(name, "/\\"))
        return "leaves the sprite's folder: a frame is a .png file of the folder itself, named without \"/\" or \"\\\"";
    if (name[0] == '.') return "begins with a dot, as a hidden file does, which is never read";
    // Five characters are one letter and ".png". The ending is compared with case, so "A.PNG" is
    // refused.
    if (n < 5 || n > 99 || strcmp(name + n - 4, ".png") != 0)
        return "is not the name of a .png file (5 to 99 characters ending in \".png\")";
    return nullptr;
}

// A 4-bit TIM of the indexed picture: 16 narrowed colours, rows of
// (w + 3) / 4 halfwords, the leftmost pixel in the low nibble.
uint8_t* frameTim(const PngImage& p, size_t* len) {
    // Halfwords in a row, four pixels to each: a picture 10 wide takes 3, room for 12, and the two
    // spare pixels keep index 0. The 64 bytes in front are the 8-byte file header, a 44-byte
    // palette block and the 12-byte header of the pixel block.
    const int iw = (p.w + 3) / 4;
    *len = 64 + (size_t)iw * p.h * 2;
    uint8_t* t = (uint8_t*)calloc(1, *len);
    if (!t) return nullptr;
    leSet32(t, 0x10);
    // Flag 8 says a palette is present and the low bits 0 mean 4 bits a pixel. The palette block's
    // length, 44, counts its own 12-byte header and 16 colours of 2 bytes. Positions in video
    // memory stay 0 from calloc.
    leSet32(t + 4, 8);
    leSet32(t + 8, 44);
    leSet16(t + 16, 16);
    leSet16(t + 18, 1);
    // A colour without an alpha entry is opaque. A palette shorter than 16 leaves its remaining
    // colours 0.
    for (int i = 0; i < p.nPal && i < 16; i++) {
        const uint8_t alpha = i < p.nAlpha ? p.alpha[i] : 255;
        leSet16(t + 20 + 2 * i, imgColor16(p.rgb + 3 * i, alpha, 0));
    }
    // This length too counts the block's own 12 bytes.
    leSet32(t + 52, (uint32_t)(iw * p.h * 2 + 12));
    leSet16(t + 60, (uint32_t)iw);
    leSet16(t + 62, (uint32_t)p.h);
    uint8_t* px = t + 64;
    // The nibbles are joined with |=, which needs the zeroed buffer and indexes of at most 15; a
    // larger one would spill into its neighbour, and addFrames refuses those beforehand. Pixel 5
    // of a row goes to the high nibble of byte 2.
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) px[(size_t)y * iw * 2 + x / 2] |= (uint8_t)(p.px[(size_t)y * p.w + x] << (4 * (x & 1)));
    return t;
}

// Whether a frame's palette has a colour that is drawn as nothing: an entry
// of alpha 0 (a colour's alpha is 0 or opaque to the game).
bool hasClearColour(const PngImage& p) {
    // Colours past nAlpha have no alpha entry and so are opaque; the search can stop there.
    for (int i = 0; i < p.nAlpha && i < p.nPal; i++)
        if (p.alpha[i] == 0) return true;
    return false;
}

// Each picture is read, checked, pushed as a TIM and noted in defs for addAnims. A failure leaves
// the frames pushed so far in the bank; sprBankAdd takes them out again.
int addFrames(SprBank* b, const ExtJson* frames, SprPngFn png, void* ctx, std::vector<DefFrame>* defs,
              SprInfo* info, char* w, size_t wcap) {
    for (int k = 0; k < frames->n; k++) {
        const ExtJson* f = &frames->v[k];
        const ExtJson* id = f->t == EXT_OBJECT ? extJsonGet(f, "id") : nullptr;
        const ExtJson* image = f->t == EXT_OBJECT ? extJsonGet(f, "image") : nullptr;
        if (!id || !image) {
            static const char* const kKeys[] = {"id", "image"};
            char typo[120];
            return whyFail(w, wcap,
                           "frame %d needs an \"id\" and an \"image\" (the name of a .png file in the sprite's folder)%s",
                           k, extTypedWrong(typo, sizeof typo, f, nullptr, kKeys, 2));
        }
        if (!whole(id, 0, 65535)) return rangeFail(w, wcap, "frame " + std::to_string(k), "id", id, 0, 65535);
        if (image->t != EXT_STRING) {
            char shown[64];
            return whyFail(w, wcap, "frame %d: \"image\" must be the name of a .png file in the sprite's folder, not %s",
                           k, extShown(shown, sizeof shown, image));
        }
        // The name is checked before png sees it, so the reader can join it to a folder path as it
        // is.
        if (const char* fault = imageFault(image->str))
            return whyFail(w, wcap, "frame %d: \"image\" \"%.100s\" %s", k, image->str, fault);
        const int fid = (int)id->num;
        // addAnims finds a frame by its id, so two frames with one id would leave it unclear which
        // is meant.
        for (const DefFrame& d : *defs)
            if (d.id == fid) return whyFail(w, wcap, "frame id %d is listed twice", fid);
        uint8_t* data = nullptr;
        size_t len = 0;
        char unread[300] = "";
        // The reader returns 0 and hands over a malloc'd block. On failure data must be null or
        // such a block, since it is freed here as well. A reason it wrote is preferred to the
        // general message.
        if (!png || png(ctx, image->str, &data, &len, unread, sizeof unread) != 0 || !data) {
            free(data);
            if (unread[0]) return whyFail(w, wcap, "frame %d: %s", fid, unread);
            return whyFail(w, wcap, "frame %d: %s could not be read", fid, image->str);
        }
        PngImage p;
        char reason[160] = "";
        const int read = pngReadIndexed(data, len, &p, reason, sizeof reason);
        // The decoded picture stands by itself from here on. After a good read the faults below
        // set rc and do not return, so that pngImageFree is reached on each path.
        free(data);
        if (read != 0) return whyFail(w, wcap, "frame %d: %s: %s", fid, image->str, reason);
        // Every palette entry counts, used or not, so a picture saved with a
        // long palette is told its length; a short palette whose pixels
        // point past 16 is told the entry they use.
        int overEntry = -1;
        for (size_t i = 0; p.nPal <= 16 && overEntry < 0 && i < (size_t)p.w * p.h; i++)
            if (p.px[i] > 15) overEntry = p.px[i];
        int rc = 0;
        size_t tlen = 0;
        if (p.nPal > 16)
            rc = whyFail(w, wcap,
                         "frame %d: %s has more than 16 colours (a frame's palette is 16; this one has %d entries)",
                         fid, image->str, p.nPal);
        else if (overEntry >= 0)
            rc = whyFail(w, wcap,
                         "frame %d: %s has more than 16 colours (a frame's palette is 16; a pixel uses entry %d)", fid,
                         image->str, overEntry);
        else if (p.w > FRAME_W || p.h > FRAME_H)
            rc = whyFail(w, wcap, "frame %d: %s is %dx%d, at most %dx%d", fid, image->str, p.w, p.h, FRAME_W, FRAME_H);
        else {
            uint8_t* tim = frameTim(p, &tlen);
            // push owns tim from here, also when it fails, so there is nothing to free in this
            // branch.
            rc = push(b, tim, tlen, w, wcap);
            // Counts the frames that have no see-through colour and keeps the name of the first
            // alone: the count is still 0 just for that one.
            if (rc == 0 && !hasClearColour(p) && info->opaque++ == 0)
                snprintf(info->opaqueImage, sizeof info->opaqueImage, "%s", image->str);
        }
        // The width is that of the TIM's rows, 12 for a picture 10 wide, which is also what
        // timSize reads back. push has just appended the entry, so its number is n - 1.
        if (rc == 0) defs->push_back({fid, (p.w + 3) / 4 * 4, p.h, b->n - 1});
        pngImageFree(&p);
        if (rc != 0) return -1;
    }
    return 0;
}

// Each animation becomes 16 bytes a step (time, frame entry, x, y) and a closing word. The frame
// ids of the JSON are replaced by bank entry numbers, so the frames must be in the bank already.
int addAnims(SprBank* b, const ExtJson* anims, std::vector<DefFrame>& frames, std::vector<DefAnim>* defs,
             SprInfo* info, char* w, size_t wcap) {
    for (int k = 0; k < anims->n; k++) {
        const ExtJson* a = &anims->v[k];
        const ExtJson* id = a->t == EXT_OBJECT ? extJsonGet(a, "id") : nullptr;
        const ExtJson* steps = a->t == EXT_OBJECT ? extJsonGet(a, "steps") : nullptr;
        static const char* const kAnimKeys[] = {"id", "steps", "loop"};
        char typo[120];
        if (!id || !steps || (steps->t == EXT_ARRAY && steps->n == 0))
            return whyFail(w, wcap, "animation %d needs an \"id\" and \"steps\" (a list of at least one)%s", k,
                           extTypedWrong(typo, sizeof typo, a, nullptr, kAnimKeys, 3));
        if (!whole(id, 0, 65535)) return rangeFail(w, wcap, "animation " + std::to_string(k), "id", id, 0, 65535);
        if (!list(steps, 1, STEPS_MAX))
            return listFail(w, wcap, "animation " + std::to_string(k) + ": ", "steps", steps, 1, STEPS_MAX);
        const int aid = (int)id->num;
        // Frames and animations are told apart by id alone in one shared list, so both are
        // searched.
        bool twice = false;
        for (const DefAnim& d : *defs) twice = twice || d.id == aid;
        for (const DefFrame& d : frames) twice = twice || d.id == aid;
        if (twice) return whyFail(w, wcap, "animation id %d is used twice (frame and animation ids share one list)", aid);
        // a is an object here, as an id was found in it above.
        const ExtJson* loop = extJsonGet(a, "loop");
        char shown[64];
        if (loop && loop->t != EXT_LITERAL)
            return whyFail(w, wcap, "animation %d: \"loop\" must be true or false, not %s", aid,
                           extShown(shown, sizeof shown, loop));
        // Three steps take 3 * 16 + 4 = 52 bytes.
        const size_t len = (size_t)steps->n * 16 + 4;
        uint8_t* data = (uint8_t*)malloc(len);
        if (!data) return whyFail(w, wcap, "out of memory");
        for (int s = 0; s < steps->n; s++) {
            const ExtJson* st = &steps->v[s];
            const bool obj = st->t == EXT_OBJECT;
            const ExtJson* fr = obj ? extJsonGet(st, "frame") : nullptr;
            const ExtJson* tm = obj ? extJsonGet(st, "time") : nullptr;
            const ExtJson* x = obj ? extJsonGet(st, "x") : nullptr;
            const ExtJson* y = obj ? extJsonGet(st, "y") : nullptr;
            if (!fr || !tm || !x || !y) {
                free(data);
                static const char* const kStepKeys[] = {"frame", "time", "x", "y"};
                return whyFail(w, wcap, "animation %d, step %d needs \"frame\", \"time\" (1 or more), \"x\" and \"y\"%s",
                               aid, s, extTypedWrong(typo, sizeof typo, st, nullptr, kStepKeys, 4));
            }
            // Checked in this order, so the first member out of range is the one named. The time
            // starts at 1 because a 0 in its place marks the end of the steps, as sprMaxFrame
            // reads them.
            const struct {
                const char* key;
                const ExtJson* v;
                int64_t lo, hi;
            } ranges[] = {{"frame", fr, 0, 65535}, {"time", tm, 1, 8388607}, {"x", x, -32768, 32767}, {"y", y, -32768, 32767}};
            for (const auto& r : ranges)
                if (!whole(r.v, r.lo, r.hi)) {
                    // data belongs to this function until push takes it, so each return before
                    // that has to free it.
                    free(data);
                    return rangeFail(w, wcap, "animation " + std::to_string(aid) + ", step " + std::to_string(s), r.key,
                                     r.v, r.lo, r.hi);
                }
            const DefFrame* f = nullptr;
            // Ids are unique by now, so at most one frame matches. The pointer stays good because
            // frames does not grow in this function.
            for (const DefFrame& d : frames)
                if (d.id == (int)fr->num) f = &d;
            if (!f) {
                free(data);
                return whyFail(w, wcap, "animation %d, step %d names frame %d, which is not listed", aid, s, (int)fr->num);
            }
            uint8_t* p = data + 16 * (size_t)s;
            leSet32(p, (uint32_t)(int32_t)tm->num);
            // The number counts from the start of the whole bank, not of this sprite, which is why
            // several sprites can share one archive.
            leSet32(p + 4, (uint32_t)f->entry);
            // Negative offsets are stored in two's complement: -1 becomes 0xFFFFFFFF.
            leSet32(p + 8, (uint32_t)(int32_t)x->num);
            leSet32(p + 12, (uint32_t)(int32_t)y->num);
            // Only frames that a step shows count towards the sprite's size; one that is listed
            // but not used does not widen it.
            info->w = std::max(info->w, f->w);
            info->h = std::max(info->h, f->h);
        }
        // Without "loop" the animation loops. The closing word sits where the next step's time
        // would be: 0 to loop, all bits set to not loop.
        const bool loops = !loop || loop->num != 0;
        leSet32(data + len - 4, loops ? 0u : 0xFFFFFFFFu);
        if (push(b, data, len, w, wcap) != 0) return -1;
        defs->push_back({aid, b->n - 1});
    }
    return 0;
}

// Writes one row of 12 bytes a set: the id and five animation entries, 2 bytes each. The extra row
// stays zero and ends the table, so two sets take 36 bytes.
int addSets(SprBank* b, const ExtJson* sets, const std::vector<DefAnim>& anims, char* w, size_t wcap) {
    const size_t len = ((size_t)sets->n + 1) * 12;
    uint8_t* data = (uint8_t*)calloc(1, len);
    if (!data) return whyFail(w, wcap, "out of memory");
    for (int k = 0; k < sets->n; k++) {
        const ExtJson* s = &sets->v[k];
        const ExtJson* id = s->t == EXT_OBJECT ? extJsonGet(s, "id") : nullptr;
        const ExtJson* list5 = s->t == EXT_OBJECT ? extJsonGet(s, "animations") : nullptr;
        if (!id || !list5) {
            free(data);
            static const char* const kKeys[] = {"id", "animations"};
            char typo[120];
            return whyFail(w, wcap,
                           "set %d needs an \"id\" (1 or more) and \"animations\" (one animation id, or five: one per "
                           "facing)%s",
                           k, extTypedWrong(typo, sizeof typo, s, nullptr, kKeys, 2));
        }
        // Id 0 is kept out because a row with id 0 is the end of the table; sets behind it would
        // not be found.
        if (!whole(id, 1, 32767)) {
            free(data);
            return rangeFail(w, wcap, "set " + std::to_string(k), "id", id, 1, 32767);
        }
        if (list5->t != EXT_ARRAY || (list5->n != 1 && list5->n != 5)) {
            free(data);
            char shown[64];
            if (list5->t == EXT_ARRAY) snprintf(shown, sizeof shown, "a list of %d", list5->n);
            else extShown(shown, sizeof shown, list5);
            return whyFail(w, wcap, "set %d: \"animations\" must be a list of one animation id, or five (one per facing), not %s",
                           k, shown);
        }
        uint8_t* p = data + 12 * (size_t)k;
        leSet16(p, (uint32_t)id->num);
        for (int slot = 0; slot < 5; slot++) {
            // A single id serves the five slots alike; with five, each slot takes its own.
            const ExtJson* item = &list5->v[list5->n == 1 ? 0 : slot];
            const DefAnim* a = nullptr;
            // An item that is no whole number in range leaves a null and gets the same refusal as
            // an unknown id.
            if (whole(item, 0, 65535))
                for (const DefAnim& d : anims)
                    if (d.id == (int)item->num) a = &d;
            if (!a) {
                free(data);
                char shown[64];
                return whyFail(w, wcap, "set %d names the animation id %s, which is not listed", (int)id->num,
                               extShown(shown, sizeof shown, item));
            }
            leSet16(p + 2 + 2 * slot, (uint32_t)a->entry);
        }
    }
    return push(b, data, len, w, wcap);
}

// Checks the top level first, then adds the three lists. It returns the entry of the set table, or
// a negative value with the entries added so far still in the bank.
int add(SprBank* b, const ExtJson& j, SprPngFn png, void* ctx, SprInfo* info, char* w, size_t wcap) {
    static const char* const kTop[] = {"format", "frames", "animations", "sets", "actor_width", "notes", "$schema"};
    char typo[120];
    const ExtJson* format = extJsonGet(&j, "format");
    if (!format || format->t != EXT_STRING ||
        (strcmp(format->str, "sprites-sprite-v1") != 0 && strcmp(format->str, "sprite-v1") != 0))
        return whyFail(w, wcap,
                       "\"format\" must be \"sprites-sprite-v1\" (or \"sprite-v1\", the one a partner's field/ folder "
                       "writes)%s",
                       extTypedWrong(typo, sizeof typo, &j, "format", kTop, 7));
    const ExtJson* frames = extJsonGet(&j, "frames");
    const ExtJson* anims = extJsonGet(&j, "animations");
    const ExtJson* sets = extJsonGet(&j, "sets");
    // Missing, empty or mistyped lists are caught here together, with a hint at a misspelt key.
    // The list checks that follow are then left with lists that are too long.
    const auto any = [](const ExtJson* v) { return v && v->t == EXT_ARRAY && v->n >= 1; };
    if (!any(frames) || !any(anims) || !any(sets))
        return whyFail(w, wcap, "\"frames\", \"animations\" and \"sets\" must be lists (at least one each)%s",
                       extTypedWrong(typo, sizeof typo, &j, nullptr, kTop, 7));
    if (!list(frames, 1, LIST_MAX)) return listFail(w, wcap, "", "frames", frames, 1, LIST_MAX);
    if (!list(anims, 1, LIST_MAX)) return listFail(w, wcap, "", "animations", anims, 1, LIST_MAX);
    if (!list(sets, 1, SETS_MAX)) return listFail(w, wcap, "", "sets", sets, 1, SETS_MAX);
    const ExtJson* actor = extJsonGet(&j, "actor_width");
    if (actor && !whole(actor, 8, 256)) {
        char shown[64];
        return whyFail(w, wcap, "\"actor_width\" must be a whole number from 8 to 256, not %s",
                       extShown(shown, sizeof shown, actor));
    }
    std::vector<DefFrame> fdefs;
    std::vector<DefAnim> adefs;
    // The order is needed: animations look up frame entries in fdefs, and sets look up animation
    // entries in adefs.
    if (addFrames(b, frames, png, ctx, &fdefs, info, w, wcap) != 0) return -1;
    if (addAnims(b, anims, fdefs, &adefs, info, w, wcap) != 0) return -1;
    if (addSets(b, sets, adefs, w, wcap) != 0) return -1;
    // addSets pushes last, so the newest entry is the set table.
    info->entry = b->n - 1;
    // Without "actor_width" this is the widest frame a step shows, in stored width: 12 for a
    // picture 10 wide.
    info->width = actor ? (int)actor->num : info->w;
    info->frames = frames->n;
    info->anims = anims->n;
    info->sets = sets->n;
    return info->entry;
}

// Carries the folder through the void pointer of SprPngFn to dirPng. dir is borrowed and must last
// as long as the sprBankAdd call.
struct DirCtx {
    const char* dir;
};

// A file of a mod's sprite folder read whole as a file of its kind: 1, 0
// when nothing is there, or -1; refused then holds what refuses it (a link
// that takes it out of the mod, what is there in place of a file, a size
// past the limit), or is empty for a file the system cannot read.
int dirFile(const std::string& path, int kind, uint8_t** data, size_t* len, char* refused, size_t cap) {
    // Emptied first, since callers take an empty text to mean that nothing was refused.
    refused[0] = 0;
    // Asked before the file is read, so a link that leads out of the mod is not followed for its
    // contents. assetFileRefused makes the same check again and logs the path once.
    if (assetFileLeaves(path.c_str(), refused, cap)) {
        assetFileRefused(path.c_str());
        return -1;
    }
    char fault[160];
    const int got = fileReadWhole(path.c_str(), kind, data, len, fault, sizeof fault);
    // errno is tested first, straight after the read, before portNotFile can change it.
    if (got < 0 && (errno == EFBIG || portNotFile(path.c_str(), nullptr, 0))) snprintf(refused, cap, "%s", fault);
    return got;
}

// A frame of the folder. Why names the file with its folder, as the other
// picture lines do.
int dirPng(void* ctx, const char* name, uint8_t** data, size_t* len, char* why, size_t cap) {
    const std::string path = std::string(((DirCtx*)ctx)->dir) + "/" + name;
    char refused[300];
    const int got = dirFile(path, FILE_PICTURE, data, len, refused, sizeof refused);
    // The two conventions differ: dirFile gives 1 for a file that was read, while SprPngFn gives 0
    // for success.
    if (got > 0) return 0;
    if (refused[0])
        snprintf(why, cap, "%s is refused: %s", path.c_str(), refused);
    else
        snprintf(why, cap, "%s %s", path.c_str(), got < 0 ? "could not be read" : "is missing");
    return -1;
}

// Width and height in pixels of the TIM header at p, 0 each when there is none.
void timSize(const uint8_t* p, size_t len, int* w, int* h) {
    *w = *h = 0;
    // 20 bytes reach just past the height of a TIM without a palette, the shortest header that can
    // be read here.
    if (len < 20 || leU32(p) != 0x10) return;
    const uint32_t flags = leU32(p + 4);
    // Only the two depth bits and the palette bit may be set; depth 3, 24 bits a pixel, is not
    // taken.
    if ((flags & ~0xBu) || (flags & 3) == 3) return;
    size_t c = 0;
    if (flags & 8) {
        c = leU32(p + 8);
        // c is the palette block's length and moves the reads below by as much. This bound keeps
        // their last byte, at 19 + c, inside len. A TIM from frameTim has c = 44, so its width is
        // read at byte 60.
        if (c < 12 || c > len - 20) return;
    }
    // Pixels in a halfword at 4, 8 and 16 bits, as the header gives the width in halfwords.
    static const int kPer[3] = {4, 2, 1};
    *w = leU16(p + 16 + c) * kPer[flags & 3];
    *h = leU16(p + 18 + c);
}

}  // namespace

// The zeroed struct is a valid empty bank: push grows from a null array and a capacity of 0. Null
// when memory runs out, which sprBankAdd and sprBankFree accept.
SprBank* sprBankNew() { return (SprBank*)calloc(1, sizeof(SprBank)); }

// The entries' data went to the bank in push and is freed with it.
void sprBankFree(SprBank* b) {
    if (!b) return;
    for (int i = 0; i < b->n; i++) free(b->e[i].data);
    free(b->e);
    free(b);
}

int sprBankEntries(const SprBank* b) { return b ? b->n : 0; }

// Adds one sprite or nothing. It returns the entry of the sprite's set table, or -1 with the
// reason in w; info is written on success alone.
int sprBankAdd(SprBank* b, const char* json, size_t jsonLen, SprPngFn png, void* ctx, SprInfo* info, char* w,
               size_t wcap) {
    if (!b) return -1;
    ExtJson j;
    char fault[EXT_WHY_MAX];
    const int parsed = json ? extJsonParseWhy(json, jsonLen, &j, fault, sizeof fault) : -1;
    if (parsed == EXT_JSON_NAMED_FAULT) return whyFail(w, wcap, "sprite.json: %s", fault);
    if (parsed) return whyFail(w, wcap, "sprite.json is not a JSON object");
    const int before = b->n;
    SprInfo got = {};
    const int rc = add(b, j, png, ctx, &got, w, wcap);
    extJsonFree(&j);
    // Drops what this sprite pushed, from the end: if the bank held 40 entries and six frames went
    // in before the fault, it goes back from 46 to 40. The entry numbers of earlier sprites stay
    // valid.
    if (rc < 0) {
        while (b->n > before) free(b->e[--b->n].data);
        return -1;
    }
    if (info) *info = got;
    return rc;
}

int sprBankAddDir(SprBank* b, const char* dir, SprInfo* info, char* w, size_t wcap) {
    if (!b) return -1;
    uint8_t* json = nullptr;
    size_t len = 0;
    char refused[300] = "";
    // A missing file (0) fails like an unreadable one (-1); refused tells whether there is a
    // nearer reason to give.
    if (!dir || dirFile(std::string(dir) + "/sprite.json", FILE_JSON, &json, &len, refused, sizeof refused) <= 0)
        return refused[0] ? whyFail(w, wcap, "sprite.json is refused: %s", refused)
                          : whyFail(w, wcap, "sprite.json could not be read");
    DirCtx ctx = {dir};
    const int rc = sprBankAdd(b, (const char*)json, len, dirPng, &ctx, info, w, wcap);
    free(json);
    return rc;
}

// Lays out a table of 32-bit offsets, then the entries in bank order, each padded with zeros to 4
// bytes. Entries of 66 and 20 bytes start at 8 and 76, 96 bytes in all. The caller frees the
// result; the bank is not changed. Null, with a length of 0, for an empty bank or when memory runs
// out.
uint8_t* sprBankBuild(const SprBank* b, size_t* len) {
    if (len) *len = 0;
    if (!b || b->n == 0) return nullptr;
    size_t total = 4 * (size_t)b->n;
    for (int i = 0; i < b->n; i++) total += (b->e[i].len + 3) / 4 * 4;
    uint8_t* out = (uint8_t*)calloc(1, total);
    if (!out) return nullptr;
    size_t at = 4 * (size_t)b->n;
    for (int i = 0; i < b->n; i++) {
        leSet32(out + 4 * i, (uint32_t)at);
        memcpy(out + at, b->e[i].data, b->e[i].len);
        at += (b->e[i].len + 3) / 4 * 4;
    }
    if (len) *len = total;
    return out;
}

// Follows the set table to its animations and on to their frames, in the layout addSets and
// addAnims write, and gives the largest width and height met. -1, with w and h left alone, when no
// frame with a size is found.
int sprMaxFrame(const uint8_t* file, size_t len, int setEntry, int* w, int* h) {
    SprEntry e[ENTRIES_READ];
    const int n = sprTable(file, len, e, ENTRIES_READ);
    if (n < 2 || setEntry < 0 || setEntry >= n || e[setEntry].len < 12) return -1;
    int bw = 0, bh = 0;
    const uint8_t* set = file + e[setEntry].off;
    // Ends at the row with id 0, or where a whole row no longer fits if that row is absent.
    for (size_t r = 0; r + 12 <= e[setEntry].len && leU16(set + r) != 0; r += 12)
        for (int slot = 0; slot < 5; slot++) {
            const int a = leU16(set + r + 2 + 2 * slot);
            // An entry number past the table is passed over, so one bad slot does not spoil the
            // measure of the others.
            if (a >= n) continue;
            const uint8_t* p = file + e[a].off;
            // The closing word is 4 bytes, so in 52 bytes of three steps the loop ends by length;
            // the test for 0 and -1 ends it where more data follows.
            for (size_t s = 0; s + 16 <= e[a].len; s += 16) {
                const int32_t t = (int32_t)leU32(p + s);
                if (t == 0 || t == -1) break;
                const int32_t f = (int32_t)leU32(p + s + 4);
                if (f < 0 || f >= n) continue;
                int fw, fh;
                timSize(file + e[f].off, e[f].len, &fw, &fh);
                if (fw == 0 || fh == 0) continue;
                // Each side is measured by itself: frames of 64x32 and 32x48 give 64x48, a size
                // neither of them has.
                bw = std::max(bw, fw);
                bh = std::max(bh, fh);
            }
        }
    if (bw == 0 || bh == 0) return -1;
    *w = bw;
    *h = bh;
    return 0;
}

// Zero counts mean no shelves, no rows used and no palettes taken, so clearing is enough. It must
// come before the first sprVramAlloc.
void sprVramReset(SprVram* v) { memset(v, 0, sizeof *v); }

// Packs pictures side by side on shelves, in pages of 64 halfwords by 224 rows, and gives each a
// palette of its own. Single slots cannot be given back; sprVramReset clears the lot. -1 when the
// size is out of range or there is no room.
int sprVramAlloc(SprVram* v, int w, int h, SprSlot* out) {
    if (w < 1 || w > 256 || h < 1 || h > 224 || v->cluts >= SPR_VRAM_CLUTS) return -1;
    // Heights go up to a multiple of 8 and widths to halfwords: 50x50 takes 56 rows and 13
    // halfwords.
    const int rh = (h + 7) / 8 * 8, hw = (w + 3) / 4;
    int page = -1, col = 0, row = 0;
    for (int p = 0; p < SPR_VRAM_PAGES && page < 0; p++)
        for (int s = 0; s < v->nshelf[p]; s++) {
            SprShelf& sh = v->shelf[p][s];
            // A shelf may be at most 16 rows taller than needed, so that low pictures do not fill
            // the tall ones: 56 rows go on shelves of 56 to 72.
            if (sh.h >= rh && sh.h <= rh + 16 && sh.x + hw <= 64) {
                page = p, col = sh.x, row = sh.y;
                sh.x += hw;
                break;
            }
        }
    // Reached with page still -1 when no open shelf on any page fits. The first page with rows
    // left gets a new one, under its last.
    for (int p = 0; p < SPR_VRAM_PAGES && page < 0; p++)
        if (v->nshelf[p] < SPR_VRAM_SHELVES && v->rows[p] + rh <= 224) {
            page = p, col = 0, row = v->rows[p];
            v->shelf[p][v->nshelf[p]++] = SprShelf{row, rh, hw};
            v->rows[p] += rh;
        }
    // Nothing has been changed on this path, so a failed call leaves v as it was.
    if (page < 0) return -1;
    // Palettes are 16 halfwords wide, 20 to a row from row 480 down: number 23 lies at x 48, y
    // 481. The column is turned into pixels by 4, so column 13 is pixel 52.
    const int c = v->cluts++;
    *out = SprSlot{64 * page, 256, 64 * page + col, 256 + row, col * 4, row, c % 20 * 16, 480 + c / 20};
    return 0;
}

// Fills a copy until it refuses, so v keeps its state. The loop ends because each success uses up
// one of SPR_VRAM_CLUTS palettes; a size out of range gives 0.
int sprVramCapacity(const SprVram* v, int w, int h) {
    SprVram copy = *v;
    SprSlot s;
    int n = 0;
    while (sprVramAlloc(&copy, w, h, &s) == 0) n++;
    return n;
}
