// Reading a training folder back: training.json with its frames, origins,
// palette bases, blend ranges and animations, and the indexed PNG of each
// frame, checked so that a bad folder is refused with the reason.
#include "pc/ext_json.h"
#include "pc/partner_train.h"
#include "pc/why_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a training folder into a PtSource through the caller's read function and refuses it with a
// reason when something is wrong. ptParse loads training.json, then parse sizes the frame array
// from the highest id, lets frameOf fill each frame and finally hands the animations to animsOf,
// whose steps are checked against the frame count. Whatever is allocated hangs on the source at
// once, so that ptParse can release a half-filled one with ptSourceFree on any failure. With
// decode 0 the pictures are read but not decoded.
bool ptWhole(const ExtJson* v, int64_t lo, int64_t hi) { return v && v->t == EXT_NUMBER && extWhole(v->num, lo, hi); }

// The refusal of a member `key` of `what` given out of its range lo..hi,
// naming the value.
int rangeFail(char* why, size_t cap, const char* what, long n, const char* key, const ExtJson* v, int64_t lo, int64_t hi) {
    char shown[64];
    return whyFail(why, cap, "training.json: %s %ld: \"%s\" must be a whole number from %lld to %lld, not %s", what, n, key,
                   (long long)lo, (long long)hi, extShown(shown, sizeof shown, v));
}

const char* const kTopKeys[] = {"format", "frames", "animations", "notes", "$schema"};
const char* const kFrameKeys[] = {"id", "image", "origin", "paletteBase", "blend"};
const char* const kAnimKeys[] = {"id", "steps"};
const char* const kStepKeys[] = {"frame", "time", "x", "y"};

// Allows 1 to 63 letters, digits, dashes, dots and underscores with no leading dot, so the name
// cannot hold a path: frame_01.png passes, ../a.png does not.
bool plainName(const char* s) {
    const size_t n = strlen(s);
    if (n < 1 || n > 63 || s[0] == '.') return false;
    for (size_t i = 0; i < n; i++) {
        const char c = s[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_'))
            return false;
    }
    return true;
}

int frameOf(const ExtJson* e, PtFrame* f, long id, PtRead read, void* ud, int decode, char* why, size_t cap) {
    // -1 means that no base was given, and the build then packs only the used colours.
    f->paletteBase = -1;
    if (const ExtJson* o = extJsonGet(e, "origin")) {
        if (o->t != EXT_ARRAY || o->n != 2)
            return whyFail(why, cap, "training.json: frame %ld \"origin\" is [x, y]", id);
        for (int k = 0; k < 2; k++)
            if (!ptWhole(&o->v[k], -100000, 100000))
                return rangeFail(why, cap, "frame", id, k ? "origin y" : "origin x", &o->v[k], -100000, 100000);
        f->ox = (int)o->v[0].num;
        f->oy = (int)o->v[1].num;
    }
    if (const ExtJson* b = extJsonGet(e, "paletteBase")) {
        char shown[64];
        if (!ptWhole(b, 0, 1))
            return whyFail(why, cap, "training.json: frame %ld \"paletteBase\" is 0 or 1, not %s", id,
                           extShown(shown, sizeof shown, b));
        f->paletteBase = (int)b->num;
    }
    const ExtJson* bl = extJsonGet(e, "blend");
    if (bl && bl->t == EXT_ARRAY) {
        // ok is tested before each entry is stored, so a list longer than PT_BLEND_MAX is refused
        // before anything is written.
        bool ok = bl->n <= PT_BLEND_MAX;
        for (int i = 0; ok && i < bl->n; i++) {
            const ExtJson* x = &bl->v[i];
            const ExtJson* ind = x->t == EXT_OBJECT ? extJsonGet(x, "indices") : nullptr;
            const ExtJson* mode = x->t == EXT_OBJECT ? extJsonGet(x, "mode") : nullptr;
            ok = ind && ind->t == EXT_ARRAY && ind->n == 2 && ptWhole(&ind->v[0], 0, 255) &&
                 ptWhole(&ind->v[1], 0, 255) && ptWhole(mode, 0, 3);
            if (ok) f->blend[f->nBlend++] = PtBlend{(int)ind->v[0].num, (int)ind->v[1].num, (int)mode->num};
        }
        if (!ok)
            return whyFail(why, cap, "training.json: frame %ld \"blend\" entries are {\"indices\": [lo, hi], \"mode\": 0..3}",
                        id);
    }
    const ExtJson* im = extJsonGet(e, "image");
    char typo[120];
    // A frame may lack a picture. It is refused only when extTypedWrong has something to say about
    // the keys, as for a misspelled "image".
    if (!im && extTypedWrong(typo, sizeof typo, e, "image", kFrameKeys, 5)[0])
        return whyFail(why, cap, "training.json: frame %ld has no \"image\"%s", id, typo);
    if (!im || im->t != EXT_STRING) return 0;
    if (!plainName(im->str)) return whyFail(why, cap, "training.json: frame %ld \"image\" is not a plain file name", id);
    f->hasImage = 1;
    uint8_t* bytes = nullptr;
    size_t len = 0;
    if (read(ud, im->str, &bytes, &len) != 0) return whyFail(why, cap, "frame %ld: %s cannot be read", id, im->str);
    // The file is read even when it is not decoded, because the read callback may want to see its
    // bytes; the edit check in partner_train.cpp works that way.
    if (!decode) {
        free(bytes);
        return 0;
    }
    char r[160];
    const int rc = pngReadIndexed(bytes, len, &f->png, r, sizeof r);
    // Freed before the result is looked at, so both outcomes release the file.
    free(bytes);
    if (rc != 0) return whyFail(why, cap, "frame %ld: %s: %s", id, im->str, r);
    // A 256 x 256 limit also means that no part cut from the picture can be larger than a page.
    if (f->png.w > 256 || f->png.h > 256)
        return whyFail(why, cap, "frame %ld: %s is %dx%d, a part is at most %dx%d (one page)", id, im->str, f->png.w,
                    f->png.h, 256, 256);
    return 0;
}

// Fills the animations named in the list; those left out keep n at 0 and are skipped by the build.
int animsOf(const ExtJson* list, PtSource* s, char* why, size_t cap) {
    if (list->t != EXT_ARRAY) return whyFail(why, cap, "training.json: \"animations\" is a list");
    for (int i = 0; i < list->n; i++) {
        const ExtJson* a = &list->v[i];
        const ExtJson* id = a->t == EXT_OBJECT ? extJsonGet(a, "id") : nullptr;
        const ExtJson* steps = a->t == EXT_OBJECT ? extJsonGet(a, "steps") : nullptr;
        char typo[120];
        if (!id || !steps || steps->t != EXT_ARRAY)
            return whyFail(why, cap, "training.json: animation %d is {\"id\": 0..%d, \"steps\": [...]}%s", i,
                           PT_ANIMS - 1, extTypedWrong(typo, sizeof typo, a, nullptr, kAnimKeys, 2));
        if (!ptWhole(id, 0, PT_ANIMS - 1)) return rangeFail(why, cap, "animation", i, "id", id, 0, PT_ANIMS - 1);
        const long k = (long)id->num;
        PtAnim& an = s->anim[k];
        // n doubles as the mark that this id was already given, so an empty list of steps has to
        // be refused as well.
        if (an.n || steps->n < 1 || steps->n > PT_STEPS_MAX)
            return whyFail(why, cap, "training.json: animation %ld appears twice or has no steps", k);
        // Stored in the source right away, so a bad step further on does not leak the array.
        an.step = (PtStep*)calloc((size_t)steps->n, sizeof *an.step);
        if (!an.step) return whyFail(why, cap, "out of memory");
        for (int j = 0; j < steps->n; j++) {
            const ExtJson* st = &steps->v[j];
            const ExtJson* fr = st->t == EXT_OBJECT ? extJsonGet(st, "frame") : nullptr;
            const ExtJson* tm = st->t == EXT_OBJECT ? extJsonGet(st, "time") : nullptr;
            const ExtJson* x = st->t == EXT_OBJECT ? extJsonGet(st, "x") : nullptr;
            const ExtJson* y = st->t == EXT_OBJECT ? extJsonGet(st, "y") : nullptr;
            if (!fr || !tm || !x || !y)
                return whyFail(why, cap,
                               "training.json: animation %ld step %d needs frame (a frame id), time (0..255), x and y%s",
                               k, j, extTypedWrong(typo, sizeof typo, st, nullptr, kStepKeys, 4));
            // One table drives the checks of all four members. A frame id only has to lie below
            // the frame count, so a step may show an id that has no entry of its own and draws
            // nothing.
            const struct {
                const char* key;
                const ExtJson* v;
                int64_t lo, hi;
            } ranges[] = {{"frame", fr, 0, s->nFrames - 1}, {"time", tm, 0, 255}, {"x", x, -30000, 30000}, {"y", y, -30000, 30000}};
            char step[40];
            snprintf(step, sizeof step, "animation %ld step", k);
            for (const auto& r : ranges)
                if (!ptWhole(r.v, r.lo, r.hi)) return rangeFail(why, cap, step, j, r.key, r.v, r.lo, r.hi);
            an.step[j] = PtStep{(int)fr->num, (int)tm->num, (int)x->num, (int)y->num};
        }
        // Set last, so n above 0 means that every step has been filled in.
        an.n = steps->n;
    }
    return 0;
}

// Goes over the frames twice: first to check the ids and find the highest, then to fill the array
// allocated from it.
int parse(const ExtJson* doc, PtRead read, void* ud, int decode, PtSource* s, char* why, size_t cap) {
    const ExtJson* fmt = extJsonGet(doc, "format");
    char typo[120];
    if (!fmt || fmt->t != EXT_STRING || strcmp(fmt->str, "partners-training-v1") != 0)
        return whyFail(why, cap, "training.json: \"format\" must be \"partners-training-v1\"%s",
                       extTypedWrong(typo, sizeof typo, doc, "format", kTopKeys, 5));
    const ExtJson* frames = extJsonGet(doc, "frames");
    if (!frames || frames->t != EXT_ARRAY)
        return whyFail(why, cap, "training.json: \"frames\" is a list%s",
                       extTypedWrong(typo, sizeof typo, doc, "frames", kTopKeys, 5));
    if (!frames->n) return whyFail(why, cap, "training.json: no frames");
    for (int i = 0; i < frames->n; i++) {
        const ExtJson* e = &frames->v[i];
        const ExtJson* id = e->t == EXT_OBJECT ? extJsonGet(e, "id") : nullptr;
        if (!id)
            return whyFail(why, cap, "training.json: frame %d has no \"id\" (0..%d)%s", i, PT_FRAMES_MAX - 1,
                           extTypedWrong(typo, sizeof typo, e, "id", kFrameKeys, 5));
        if (!ptWhole(id, 0, PT_FRAMES_MAX - 1)) return rangeFail(why, cap, "frame", i, "id", id, 0, PT_FRAMES_MAX - 1);
        // Ids may have gaps: 0, 2 and 5 give six frames, of which 1, 3 and 4 stay empty.
        if ((int)id->num + 1 > s->nFrames) s->nFrames = (int)id->num + 1;
    }
    s->frame = (PtFrame*)calloc((size_t)s->nFrames, sizeof *s->frame);
    bool* seen = (bool*)calloc((size_t)s->nFrames, 1);
    if (!s->frame || !seen) {
        free(seen);
        return whyFail(why, cap, "out of memory");
    }
    // calloc leaves 0, which is a real palette base, so frames in the gaps need -1 as well.
    for (int i = 0; i < s->nFrames; i++) s->frame[i].paletteBase = -1;
    int rc = 0;
    for (int i = 0; rc == 0 && i < frames->n; i++) {
        // The first pass has made sure that each entry has a whole id in range, so it is used here
        // without a test.
        const long id = (long)extJsonGet(&frames->v[i], "id")->num;
        if (seen[id]) rc = whyFail(why, cap, "training.json: frame %ld appears twice", id);
        else rc = frameOf(&frames->v[i], &s->frame[id], id, read, ud, decode, why, cap);
        seen[id] = true;
    }
    free(seen);
    // Returned only after seen is freed; the frames themselves are left to ptParse.
    if (rc != 0) return rc;
    // Animations are optional, and a set without them still gets its frames.
    const ExtJson* anims = extJsonGet(doc, "animations");
    return anims ? animsOf(anims, s, why, cap) : 0;
}

}  // namespace

// Overwrites out without freeing it. Returns 0 with a source the caller must free, or a failure
// with out already emptied and the reason in why.
int ptParse(PtRead read, void* ud, int decode, PtSource* out, char* why, size_t cap) {
    *out = PtSource{};
    uint8_t* bytes = nullptr;
    size_t len = 0;
    if (!read || read(ud, "training.json", &bytes, &len) != 0) return whyFail(why, cap, "training.json cannot be read");
    ExtJson doc = {};
    char fault[EXT_WHY_MAX];
    const int parsed = extJsonParseWhy(bytes, len, &doc, fault, sizeof fault);
    free(bytes);
    // A fault the JSON reader can name is passed on in its own words; other faults get the general
    // message.
    if (parsed == EXT_JSON_NAMED_FAULT) return whyFail(why, cap, "training.json: %s", fault);
    if (parsed) return whyFail(why, cap, "training.json is not a JSON object");
    const int rc = parse(&doc, read, ud, decode, out, why, cap);
    // The source keeps numbers and decoded pictures but no strings of the document, so the
    // document can go now.
    extJsonFree(&doc);
    if (rc != 0) ptSourceFree(out);
    return rc;
}

void ptSourceFree(PtSource* s) {
    // nFrames is set before the frame array is allocated, so after a failed allocation it can be
    // above 0 with no array; the test of s->frame covers that case.
    for (int i = 0; s->frame && i < s->nFrames; i++) pngImageFree(&s->frame[i].png);
    free(s->frame);
    for (PtAnim& a : s->anim) free(a.step);
    *s = PtSource{};
}
