// The gym's training files: nine sprite sets of parts cut from 4-bit images,
// each sprite composed into one indexed picture and a set written as NNN.png
// pictures with the training.json that the training-set loader reads back.
#include "pc/ext_chunk_io.h"
#include "pc/json_out.h"
#include "pc/partner_export.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {



// Parses a training file into sets and turns their sprites into pictures and a JSON description.
// peTrainOpen checks the offsets and records where each sprite begins; peTrainFrame relies on
// those checks when it composes one sprite, and peTrainEmit runs it over a whole set and passes
// the results to a callback. Set 8 holds images that the other sets borrow, so it has to stay open
// while they are drawn. The file's bytes are not copied: the caller must keep them until
// peTrainClose.
void freeSet(PeTrainSet* s) {
    // Images not loaded are null, which free accepts, so a set that failed halfway can be released
    // here too. The reset below prevents a second free of the same buffers.
    for (uint8_t*& b : s->buf) free(b);
    free(s->spr);
    *s = PeTrainSet{};
}

// One image of a set: RLEN-packed or plain to the end of the file. An offset
// at or past the end leaves the image missing rather than the set broken.
int takeImage(const uint8_t* f, size_t len, uint32_t off, PeTrainSet* s, int i) {
    // The buffer stays null, and peTrainFrame later counts the parts that use this image as
    // missing.
    if (off >= len) return 1;
    const uint8_t* p = f + off;
    const size_t n = len - off;
    size_t outLen = 0;
    if (n >= 8 && memcmp(p, "RLEN", 4) == 0) {
        s->buf[i] = imgRlenUnpack(p, n, &outLen);
        if (!s->buf[i]) return 0;
    } else {
        s->buf[i] = (uint8_t*)malloc(n);
        if (!s->buf[i]) return 0;
        memcpy(s->buf[i], p, n);
        outLen = n;
    }
    ImgTim& t = s->tim[i];
    // Only a 4-bit TIM with palette rows of at least 16 colours is accepted, so a texel value of 0
    // to 15 always finds its colour. The parsed image points into the buffer, which must live as
    // long as the set.
    return imgTimParse(s->buf[i], outLen, &t) == 0 && t.mode == 0 && t.clut && t.cw >= 16;
}

// Returns 1 for an opened set, 0 for one that broke while its images or sprites were read, and -1
// for one that is absent or has an unusable header. peTrainOpen logs only the 0.
int openSet(const uint8_t* f, size_t len, uint32_t off, PeTrainSet* s) {
    if (!off || off > len || len - off < 8) return -1;
    const uint32_t n = leU32(f + off), bank = leU32(f + off + 4);
    // Checking off against len first keeps the subtraction from wrapping. A count of 8 to 11 means
    // 1 to 4 images.
    if (n < 8 || n > 11 || len - off < (n + 3) * 4 || bank > len || len - bank < 6) return -1;
    const uint8_t* h = f + off + 8;
    for (int a = 0; a < PE_TRAIN_ANIMS; a++) {
        const uint32_t ao = leU32(h + 4 * a);
        // An offset beyond the file becomes 0, which peTrainEmit treats as no animation.
        s->anim[a] = ao < len ? ao : 0;
    }
    s->nImages = (int)n - 7;
    bool ok = true;
    for (int i = 0; i < s->nImages && ok; i++) ok = takeImage(f, len, leU32(h + 24 + 4 * i), s, i);
    const uint32_t list = leU32(h + 24 + 4 * s->nImages);
    s->sprites = (int)leU16(f + bank + 4);
    // The extra element keeps a set without sprites from asking for 0 bytes, which may return null
    // and would look like a failure.
    s->spr = ok ? (uint32_t*)calloc((size_t)s->sprites + 1, sizeof *s->spr) : nullptr;
    // The list offset counts from the bank. The sum is kept in 64 bits so that two large values
    // cannot wrap to a small one.
    uint64_t pos = (uint64_t)bank + list;
    for (int k = 0; s->spr && k < s->sprites; k++) {
        // A sprite is a 4-byte count and 20 bytes per part, so 3 parts take 64 bytes. The limit on
        // the count also protects the fixed array in peTrainFrame.
        if (pos + 4 > len || leU32(f + pos) > PE_TRAIN_PARTS_MAX || pos + 4 + 20ull * leU32(f + pos) > len) {
            ok = false;
            break;
        }
        s->spr[k] = (uint32_t)pos;
        pos += 4 + 20ull * leU32(f + pos);
    }
    if (!ok || !s->spr) {
        freeSet(s);
        return 0;
    }
    s->present = 1;
    return 1;
}

// A part that can be drawn: where its texels lie, where they go and which palette slot it uses.
// Parts are gathered first because the picture's size and palette are known only after the last
// one.
struct PartRef {
    const ImgTim* tim;
    int u, v, x, y, w, h, row, slot;
};

}  // namespace

int peTrainOpen(PeTrain* t, const uint8_t* bytes, size_t len) {
    *t = PeTrain{};
    t->bytes = bytes;
    t->len = len;
    if (!bytes || len < 40) return 0;
    int n = 0;
    for (int s = 0; s < PE_TRAIN_SETS; s++) {
        // A set that fails is skipped and the others are still opened; the result is the number
        // that did open.
        const int r = openSet(bytes, len, leU32(bytes + 4 * s), &t->set[s]);
        if (r == 0) plogLine(kLogPartners, "set %d of a training file does not parse; skipped\n", s);
        n += r > 0;
    }
    return n;
}

void peTrainClose(PeTrain* t) {
    for (PeTrainSet& s : t->set) freeSet(&s);
    *t = PeTrain{};
}

void peTrainFrameFree(PeTrainFrame* f) {
    imgPicFree(&f->pic);
    *f = PeTrainFrame{};
}

// Returns 0 only for a set or sprite that is not there. A sprite without a visible picture still
// gives 1, with pic.px null and the counters telling why. The caller releases the result with
// peTrainFrameFree.
int peTrainFrame(const PeTrain* t, int set, int sprite, PeTrainFrame* out) {
    *out = PeTrainFrame{};
    if (set < 0 || set >= PE_TRAIN_SETS || !t->set[set].present || sprite < 0 || sprite >= t->set[set].sprites)
        return 0;
    const uint8_t* rec = t->bytes + t->set[set].spr[sprite];
    const int n = (int)leU32(rec);
    out->parts = n;
    PartRef refs[PE_TRAIN_PARTS_MAX];
    int nRefs = 0;
    struct Slot {
        const ImgTim* tim;
        int row, blend;
    } slots[16];
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < n; i++) {
        const uint8_t* p = rec + 4 + 20 * i;
        const int w = leU16(p + 8), h = leU16(p + 10);
        // A part without area is neither drawn nor counted as missing, though it is still included
        // in parts.
        if (!w || !h) continue;
        const int flags = leU16(p + 4), attr = leU16(p + 6);
        // With flags 0x8043 the palette row is 1 and the part is semi-transparent; the low six
        // bits are not used here.
        const int image = attr & 31, row = (flags >> 6) & 0x1FF, semi = flags >> 15 & 1;
        // Blend is the mode plus one, leaving 0 for opaque parts. Mode 1 is stored as 2, and
        // peTrainEmit takes the one off again.
        const int blend = semi ? ((attr >> 5) & 3) + 1 : 0;
        const PeTrainSet* from = nullptr;
        int k = -1;
        // Images 0 and 1 belong to the set itself, while 2 and 3 are images 0 and 1 of set 8.
        // Other numbers find no image, so the part counts as missing.
        if (set < 8 && image < 2) from = &t->set[set], k = image;
        if (image >= 2 && image < 4) from = &t->set[8], k = image - 2;
        const ImgTim* tim = from && from->present && k < from->nImages && from->buf[k] ? &from->tim[k] : nullptr;
        const int u = p[0], v = p[1];
        if (((attr >> 7) & 3) != 0 || !tim || row >= tim->ch || u + w > 4 * tim->iw || v + h > tim->ih) {
            out->missing++;
            continue;
        }
        int slot = 0;
        // Parts share a slot when image, palette row and blend all agree. Blend belongs to the key
        // so that one range of 16 indices never mixes two ways of drawing.
        while (slot < out->nSlots && !(slots[slot].tim == tim && slots[slot].row == row && slots[slot].blend == blend))
            slot++;
        if (slot == 16) {
            out->missing++;
            continue;
        }
        if (slot == out->nSlots) slots[out->nSlots++] = Slot{tim, row, blend};
        out->slotBlend[slot] = blend;
        if (set < 8 && image >= 2) out->shared++;
        if (semi) out->semi = 1;
        const int x = p[2], y = p[3];
        // The first drawable part sets the box; starting from 0 instead would stretch it to the
        // origin.
        if (!nRefs || x < x0) x0 = x;
        if (!nRefs || y < y0) y0 = y;
        if (!nRefs || x + w > x1) x1 = x + w;
        if (!nRefs || y + h > y1) y1 = y + h;
        refs[nRefs++] = PartRef{tim, u, v, x, y, w, h, row, slot};
    }
    if (!nRefs) return 1;
    const ImgTim* t0 = slots[0].tim;
    // Index 0 must be transparent. If the first palette's colour 0 is already the raw value 0
    // nothing moves; otherwise all palettes shift up by one.
    out->base = leU16(t0->clut + 2 * (size_t)slots[0].row * t0->cw) != 0;
    const int colours = 16 * out->nSlots + out->base;
    // Happens only with 16 slots and a shift of one, which makes 257. No picture is made then, and
    // the drawable parts count as missing.
    if (colours > 256) {
        out->missing += nRefs;
        out->nSlots = out->base = out->shared = out->semi = 0;
        memset(out->slotBlend, 0, sizeof out->slotBlend);
        return 1;
    }
    ImgPic& pic = out->pic;
    pic.w = x1 - x0;
    pic.h = y1 - y0;
    pic.depth = colours == 16 ? 4 : 8;
    pic.nColors = colours;
    // Zeroed pixels are index 0, so places that no part covers stay transparent.
    pic.px = (uint8_t*)calloc((size_t)pic.w * pic.h, 1);
    if (!pic.px) return 1;
    out->ox = x0;
    out->oy = y0;
    for (int k = 0; k < out->nSlots; k++)
        for (int c = 0; c < 16; c++) {
            const int at = out->base + 16 * k + c;
            imgColor((uint16_t)leU16(slots[k].tim->clut + 2 * ((size_t)slots[k].row * slots[k].tim->cw + c)),
                     &pic.rgb[3 * at], &pic.alpha[at]);
        }
    // Done after the palettes are copied, because without a shift index 0 is also colour 0 of the
    // first slot.
    memset(pic.rgb, 0, 3);
    pic.alpha[0] = 0;
    // Goes in the order of the record, so later parts cover earlier ones.
    for (int r = 0; r < nRefs; r++) {
        const PartRef& p = refs[r];
        const uint8_t* clut = p.tim->clut + 2 * (size_t)p.row * p.tim->cw;
        for (int j = 0; j < p.h; j++)
            for (int i = 0; i < p.w; i++) {
                const int tx = p.u + i;
                const uint8_t* word = p.tim->img + 2 * ((size_t)(p.v + j) * p.tim->iw + tx / 4);
                const int tv = (leU16(word) >> (4 * (tx % 4))) & 15;
                // A raw colour of 0 is see-through and leaves the pixel of an earlier part in
                // place.
                if (leU16(clut + 2 * tv) == 0) continue;
                // With slot 1, a shift of 1 and texel 3 the pixel is index 20.
                pic.px[(size_t)(p.y - y0 + j) * pic.w + (p.x - x0 + i)] = (uint8_t)(16 * p.slot + out->base + tv);
            }
    }
    return 1;
}

// Returns -1 if the set is not open, if there is no callback or if any output fails, but goes on
// after a failed picture so the rest is still written.
int peTrainEmit(const PeTrain* t, int set, const char* format, const char* name, const char* discId,
                const char* discFile, SprEmitFn emit, void* ctx, PeTrainStats* st) {
    if (set < 0 || set >= PE_TRAIN_SETS || !t->set[set].present || !emit) return -1;
    const PeTrainSet& s = t->set[set];
    PeTrainStats local = {};
    // The counters are added to, not cleared, so a caller can total several sets in one struct.
    PeTrainStats& c = st ? *st : local;
    int result = 0;
    std::string j;
    jsonAppendf(&j, "{\n \"format\": \"");
    jsonAppendEscaped(&j, format);
    jsonAppendf(&j, "\",\n \"name\": \"");
    jsonAppendEscaped(&j, name);
    jsonAppendf(&j, "\",\n \"disc\": { ");
    if (discId) {
        jsonAppendf(&j, "\"id\": \"");
        jsonAppendEscaped(&j, discId);
        jsonAppendf(&j, "\", ");
    }
    jsonAppendf(&j, "\"files\": [\"");
    jsonAppendEscaped(&j, discFile);
    jsonAppendf(&j, "\"], \"set\": %d },\n \"frames\": [", set);
    for (int k = 0; k < s.sprites; k++) {
        PeTrainFrame f;
        peTrainFrame(t, set, k, &f);
        c.frames++;
        c.missing += f.missing;
        jsonAppendf(&j, "%s\n  { \"id\": %d, ", k ? "," : "", k);
        bool written = false;
        if (f.pic.px) {
            char file[16];
            snprintf(file, sizeof file, "%03d.png", k);
            uint8_t* png = nullptr;
            size_t pl = 0;
            // A picture counts as written only when both the encoding and the callback succeed;
            // otherwise the JSON names no image for this id.
            written = imgPicToPng(&f.pic, &png, &pl) == 0 && emit(ctx, file, png, pl) == 0;
            free(png);
            if (written)
                jsonAppendf(&j, "\"image\": \"%s\", \"w\": %d, \"h\": %d, \"origin\": [%d, %d], \"paletteBase\": %d, ",
                            file, f.pic.w, f.pic.h, f.ox, f.oy, f.base);
            else
                c.failed++, result = -1;
        } else if (f.parts > 0 && f.missing == f.parts) {
            // Every part lacked a usable image or slot. This is counted as a failure but does not
            // change the return value.
            c.failed++;
        } else {
            c.empty++;
        }
        if (!written) jsonAppendf(&j, "\"image\": null, ");
        jsonAppendf(&j, "\"parts\": %d, \"effectParts\": %d, \"semiTransparent\": %s, \"blend\": [", f.parts, f.shared,
                    f.semi ? "true" : "false");
        bool first = true;
        // The ranges refer to the picture's indices, so they are listed only when the picture was
        // written.
        for (int k2 = 0; written && k2 < f.nSlots; k2++) {
            if (!f.slotBlend[k2]) continue;
            // For slot 1 and a shift of 1 the range is 17 to 32.
            const int lo = 16 * k2 + f.base;
            jsonAppendf(&j, "%s{ \"indices\": [%d, %d], \"mode\": %d }", first ? "" : ", ", lo, lo + 15,
                        f.slotBlend[k2] - 1);
            first = false;
        }
        jsonAppendf(&j, "] }");
        peTrainFrameFree(&f);
    }
    jsonAppendf(&j, "%s],\n \"animations\": [", s.sprites ? "\n " : "");
    int anims = 0;
    for (int a = 0; a < PE_TRAIN_ANIMS; a++) {
        const uint32_t off = s.anim[a];
        // openSet kept only offsets inside the file, so this subtraction cannot wrap.
        if (!off || t->len - off < 4) continue;
        const int steps = leS16(t->bytes + off + 2);
        // Dividing the space left avoids multiplying the step count. An animation that does not
        // fit is left out, and the others keep their ids.
        if (steps < 0 || (t->len - off - 4) / 8 < (size_t)steps) continue;
        jsonAppendf(&j, "%s\n  { \"id\": %d, \"steps\": [", anims ? "," : "", a);
        for (int k = 0; k < steps; k++) {
            // A step takes 8 bytes: the frame at 0, the time in byte 2, x at 4 and y at 6.
            const uint8_t* p = t->bytes + off + 4 + 8 * k;
            jsonAppendf(&j, "%s{ \"frame\": %d, \"time\": %d, \"x\": %d, \"y\": %d }", k ? ", " : "", leS16(p), p[2],
                        leS16(p + 4), leS16(p + 6));
        }
        jsonAppendf(&j, "] }");
        anims++;
    }
    jsonAppendf(&j,
                "%s],\n \"notes\": \"One PNG per sprite of the set (the id is its index in the set; a sprite with no "
                "visible part has no image). A sprite is drawn from its parts, later parts over earlier ones; origin "
                "is where the image's top-left corner sits relative to the sprite's origin, in pixels. An animation "
                "step shows a frame for time ticks of the game's clock and places the sprite's origin at (x, y) "
                "relative to the Vaskrel's position; the last step is held. A sprite of a partner may use pixels of "
                "the shared effect set (effectParts counts them); an image with several palettes keeps each at its "
                "own 16 indices, from paletteBase (index 0 is transparent). blend lists the palettes of an image "
                "(ranges of its indices) the game draws blended with what is behind them, by mode: 0 average, 1 "
                "add, 2 subtract, 3 a quarter added; the picture itself keeps their colours opaque. The port reads "
                "this file back (the training of a mod's partner, or an edited original): frames are placed by "
                "origin, an id without an image is an empty sprite, a step's frame is an id.\"\n}\n",
                anims ? "\n " : "");
    // The description goes out last, once it is known which pictures were written.
    if (emit(ctx, "training.json", (const uint8_t*)j.data(), j.size()) != 0) result = -1;
    return result;
}
