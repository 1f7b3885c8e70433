// The reading side of the disc's pictures: TIM checks and decoding into
// palette pictures, the console's 15-bit colours, RLEN members, offset-table
// art files and the classes of disc paths. Everything works on bytes the
// caller owns and never reads past them; nothing here logs or keeps state.
#include "pc/images.h"

#include "pc/pfs.h"
#include "pc/png_write.h"
#include "shared/le_bytes.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns raw disc bytes into displayable pictures and decides from a path alone what kind of art a
// file holds. The walkers follow a table of offsets, unpack members marked RLEN, let imgTimParse
// decide what is a picture and hand each hit to a callback. imgDecodeTim parses again before it
// expands pixels and picks colours, and imgPicToPng takes its result. ImgTim pointers lead into
// the input, so that buffer must outlive them, while an ImgPic owns its pixels until imgPicFree.
enum { RLEN_CAP = 4 * 1024 * 1024, TIM_TABLE_MAX = 256, CHAIN_MAX = 3 };

bool startsWith(const char* s, const char* p) { return s && strncmp(s, p, strlen(p)) == 0; }
// Unlike startsWith this accepts no null, so callers test the prefix first.
bool timEndsWith(const char* s, const char* e) {
    size_t n = strlen(s), m = strlen(e);
    return n >= m && strcmp(s + n - m, e) == 0;
}
// A terminator is not a digit, so a string shorter than n stops the loop at its end.
bool digits(const char* s, int n) {
    for (int i = 0; i < n; i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

struct Walk {
    ImgVisitOff cb;
    void* ctx;
    // The index taken at each table level; slots above the current level stay as the enclosing
    // tables set them.
    int chain[CHAIN_MAX];
    int count;
    // Set when the callback returns nonzero, which ends the loops of the enclosing tables too.
    bool stop;
};

// One table at data[0..len) of the walked bytes, which start `base` bytes
// into the outermost data.
void walkTable(Walk* w, const uint8_t* data, size_t len, size_t base, int level) {
    if (len < 4) return;
    const uint32_t size = leU32(data);
    // The first offset is also taken as the table's size: 12 means three entries. The cap of 256
    // bytes keeps n within the 64 elements of offs.
    if (size < 4 || size > TIM_TABLE_MAX || size % 4 || size > len) return;
    const int n = (int)(size / 4);
    uint32_t offs[TIM_TABLE_MAX / 4];
    int count = 0;
    for (int i = 0; i < n; i++) {
        const uint32_t off = leU32(data + 4 * i);
        // A zero after the first entry ends the table early and is no error.
        if (off == 0 && i > 0) break;
        if (off >= len) return;  // a lying table is ignored whole
        offs[count++] = off;
    }
    // Runs only after the whole table has been checked, so a table that is bad halfway causes no
    // callbacks.
    for (int i = 0; i < count && !w->stop; i++) {
        w->chain[level] = i;
        const uint8_t* m = data + offs[i];
        // The table gives no lengths, so a member is offered everything up to the end of data,
        // later members included.
        const size_t left = len - offs[i];
        ImgTim t;
        if (left >= 8 && memcmp(m, "RLEN", 4) == 0) {
            size_t un = 0;
            // The unpacked copy lives only during the callback, so a visitor must copy what it
            // wants to keep. The offset it gets is that of the packed member.
            uint8_t* u = imgRlenUnpack(m, left, &un);
            if (u && imgTimParse(u, un, &t) == 0) {
                w->count++;
                if (w->cb(w->ctx, w->chain, level + 1, u, un, base + offs[i])) w->stop = true;
            }
            free(u);
        } else if (imgTimParse(m, left, &t) == 0) {
            w->count++;
            if (w->cb(w->ctx, w->chain, level + 1, m, left, base + offs[i])) w->stop = true;
        } else if (level < 2) {
            // Stopping at level 2 bounds the recursion and keeps the index within the three
            // elements of chain.
            walkTable(w, m, left, base + offs[i], level + 1);
        }
    }
}

struct Adapter {
    ImgVisit cb;
    void* ctx;
};

int adaptVisit(void* ctx, const int* chain, int depth, const uint8_t* tim, size_t len, size_t) {
    Adapter* a = (Adapter*)ctx;
    return a->cb(a->ctx, chain, depth, tim, len);
}

}  // namespace

// On -1 the palette fields may already be set, so go by the result and not by the pointers.
int imgTimParse(const uint8_t* t, size_t len, ImgTim* o) {
    memset(o, 0, sizeof *o);
    if (!t || len < 20 || leU32(t) != 0x10) return -1;
    const uint32_t flags = leU32(t + 4);
    // Only bits 0, 1 and 3 may be set: the low two are the mode, where 3 is refused, and bit 3
    // announces a palette block.
    if ((flags & ~0xBu) || (flags & 3) == 3) return -1;
    size_t c = 0;
    if (flags & 8) {
        c = leU32(t + 8);
        const size_t cw = leU16(t + 16), ch = leU16(t + 18);
        // c is the palette block's length including its 12-byte header, so one row of 16 colours
        // needs at least 16 * 2 + 12 = 44.
        if (c < 12 || c < cw * ch * 2 + 12 || c + 20 > len) return -1;
        o->clut = t + 20;
        o->cw = (int)cw;
        o->ch = (int)ch;
    }
    if (len < 20 + c) return -1;
    // The width counts 16-bit units, not pixels. Without a palette c is 0 and the image block
    // starts right at byte 8.
    const size_t iw = leU16(t + 16 + c), ih = leU16(t + 18 + c);
    if (!iw || !ih || len - 20 - c < iw * ih * 2) return -1;
    o->mode = (int)(flags & 3);
    o->img = t + 20 + c;
    o->iw = (int)iw;
    o->ih = (int)ih;
    return 0;
}

// Only the all-zero word is transparent; 0x8000 is black as well but comes out opaque.
void imgColor(uint16_t c, uint8_t rgb[3], uint8_t* alpha) {
    for (int k = 0; k < 3; k++) {
        const int v = (c >> (5 * k)) & 31;
        // Repeating the top bits at the bottom stretches 0..31 to 0..255: 31 gives 248 | 7 = 255
        // and 16 gives 128 | 4 = 132.
        rgb[k] = (uint8_t)(v << 3 | v >> 2);
    }
    *alpha = c == 0 ? 0 : 255;
}

uint16_t imgColor16(const uint8_t rgb[3], uint8_t alpha, uint16_t orig) {
    if (alpha == 0) return 0;
    const uint16_t c = (uint16_t)((rgb[0] >> 3) | (rgb[1] >> 3) << 5 | (rgb[2] >> 3) << 10);
    // Opaque black must not become 0, which imgColor reads as transparent, so it gets the top bit.
    // Other colours keep that bit from orig.
    return c == 0 ? 0x8000 : (uint16_t)(c | (orig & 0x8000));
}

int imgDecodeTim(const uint8_t* tim, size_t len, const ImgHints* hints, ImgPic* out) {
    memset(out, 0, sizeof *out);
    ImgTim t;
    if (imgTimParse(tim, len, &t) != 0) return -1;
    // Mode 2 pixels are read as palette indices too, 4 bits each unless the hints say 8.
    const int depth = t.mode == 1 || (t.mode == 2 && hints && hints->pixelBits == 8) ? 8 : 4;
    // Pixels per 16-bit unit: an iw of 64 is 256 pixels at depth 4 and 128 at depth 8.
    const int per = 16 / depth;
    out->w = t.iw * per;
    out->h = t.ih;
    out->depth = depth;
    out->nColors = depth == 8 ? 256 : 16;
    out->px = (uint8_t*)malloc((size_t)out->w * out->h);
    if (!out->px) return -1;
    for (int y = 0; y < out->h; y++)
        for (int x = 0; x < out->w; x++) {
            // The leftmost pixel sits in the lowest bits: at depth 4 the word 0x4321 gives 1, 2,
            // 3, 4.
            const uint16_t hw = leU16(t.img + 2 * ((size_t)y * t.iw + x / per));
            out->px[(size_t)y * out->w + x] =
                (uint8_t)(depth == 4 ? (hw >> ((x % 4) * 4)) & 15 : (hw >> ((x % 2) * 8)) & 255);
        }
    const uint8_t* clut = nullptr;
    const uint16_t* hpal = nullptr;
    int n = 0;
    // The picture's own palette counts only in modes 0 and 1, and no further than its first row;
    // mode 2 takes colours from the hints alone.
    if (t.mode < 2 && t.clut) {
        clut = t.clut;
        n = t.cw < out->nColors ? t.cw : out->nColors;
    } else if (t.mode == 2 && hints && hints->pal) {
        hpal = hints->pal;
        n = hints->nPal < out->nColors ? hints->nPal : out->nColors;
    }
    if (clut || hpal) {
        // Entries beyond the supplied colours stay black from the memset and turn transparent, so
        // every pixel index has a defined colour.
        for (int i = 0; i < out->nColors; i++) {
            if (i < n)
                imgColor(clut ? leU16(clut + 2 * i) : hpal[i], out->rgb + 3 * i, &out->alpha[i]);
            else
                out->alpha[i] = 0;
        }
    } else {
        for (int i = 0; i < out->nColors; i++) {
            // The ramp steps by 17 with 16 colours and by 1 with 256.
            const uint8_t g = (uint8_t)(i * 255 / (out->nColors - 1));
            out->rgb[3 * i] = out->rgb[3 * i + 1] = out->rgb[3 * i + 2] = g;
            out->alpha[i] = i ? 255 : 0;
        }
        out->guessed = 1;
    }
    return 0;
}

// PNG treats palette entries without an alpha value as opaque, so the list ends at the last one
// that is not. With only entry 0 transparent nAlpha is 1.
int imgPicToPng(const ImgPic* p, uint8_t** png, size_t* len) {
    int nAlpha = 0;
    for (int i = 0; i < p->nColors; i++)
        if (p->alpha[i] != 255) nAlpha = i + 1;
    return pngWriteIndexed(p->px, p->w, p->h, p->depth, p->rgb, p->nColors, p->alpha, nAlpha, png, len);
}

void imgPicFree(ImgPic* p) {
    free(p->px);
    p->px = nullptr;
}

uint8_t* imgRlenUnpack(const uint8_t* s, size_t len, size_t* outLen) {
    *outLen = 0;
    if (!s || len < 9) return nullptr;
    // The stated size only bounds the output; the real length is known at the 0 byte and may be
    // smaller.
    const uint32_t size = leU32(s + 4);
    if (size < 1 || size > RLEN_CAP) return nullptr;
    uint8_t* out = (uint8_t*)malloc(size);
    if (!out) return nullptr;
    size_t i = 8, n = 0;
    while (i < len) {
        const uint8_t c = s[i++];
        if (c == 0) {
            *outLen = n;
            return out;
        }
        const size_t run = c & 127;
        // Below 128 the control byte counts literal bytes; from 128 up its low seven bits repeat
        // the next byte. In hex, 02 41 42 85 00 gives 41 42 and then five zeros.
        if (c < 128) {
            if (run > len - i || run > size - n) break;
            memcpy(out + n, s + i, run);
            i += run;
        } else {
            if (i >= len || run > size - n) break;
            memset(out + n, s[i++], run);
        }
        n += run;
    }
    // Reached when a run does not fit or the input ends without the closing 0 byte; partial output
    // is dropped.
    free(out);
    return nullptr;
}

// Returns how many pictures the callback saw, including the one it stopped at.
int imgWalkOff(const uint8_t* file, size_t len, ImgVisitOff cb, void* ctx) {
    Walk w = {cb, ctx, {0, 0, 0}, 0, false};
    if (file) walkTable(&w, file, len, 0, 0);
    return w.count;
}

int imgWalk(const uint8_t* file, size_t len, ImgVisit cb, void* ctx) {
    Adapter a = {cb, ctx};
    return imgWalkOff(file, len, adaptVisit, &a);
}

int imgIsCardFile(const char* path) {
    return startsWith(path, "AAA/DAT/CARD/CARDPAK") && path[20] >= '0' && path[20] <= '4' &&
                   strcmp(path + 21, ".BIN") == 0
               ? 1
               : 0;
}

int imgCardId(const char* path, int index) {
    if (!imgIsCardFile(path) || index < 0 || index > 63) return 0;
    // Ids start at 1 so that 0 can mean none: file 2, index 5 gives 2 * 64 + 5 + 1 = 134, and the
    // highest is 320.
    return (path[20] - '0') * 64 + index + 1;
}

int imgCardFolder(int id, char* out, size_t cap) {
    if (id < 1 || id > 999) return -1;
    const int n = snprintf(out, cap, "c%03d", id);
    return n < 0 || (size_t)n >= cap ? -1 : 0;
}

// The name c000 gives 0, the same answer as a malformed name.
int imgCardIdOf(const char* folder) {
    if (!folder || strlen(folder) != 4 || folder[0] != 'c' || !digits(folder + 1, 3)) return 0;
    return atoi(folder + 1);
}

// The fixed length is 21 for the prefix, 3 digits and 8 for the ending, 32 in all.
int imgIsStageMask(const char* path) {
    return startsWith(path, "AAA/DAT/FIELD/STAGE/S") && strlen(path) == 32 && digits(path + 21, 3) &&
                   strcmp(path + 24, "MASK.BIN") == 0
               ? 1
               : 0;
}

int imgIsStageBg(const char* path) {
    return startsWith(path, "AAA/DAT/FIELD/STAGE/S") && strlen(path) == 32 && digits(path + 21, 3) &&
                   strncmp(path + 24, "BG", 2) == 0 && digits(path + 26, 2) && strcmp(path + 28, ".BIN") == 0
               ? 1
               : 0;
}

int imgIsScreenFile(const char* path) {
    static const char* const kFolders[] = {"SCREEN", "COUNTRY", "NAMEENT", "MCARD", "VKLB", "TRAINING"};
    if (!startsWith(path, "AAA/DAT/")) return 0;
    const char* rest = path + 8;
    const char* slash = strchr(rest, '/');
    // Exactly one folder level is allowed below AAA/DAT/.
    if (!slash || strchr(slash + 1, '/')) return 0;
    bool folder = false;
    for (const char* f : kFolders)
        if ((size_t)(slash - rest) == strlen(f) && strncmp(rest, f, strlen(f)) == 0) folder = true;
    const char* name = slash + 1;
    if (!folder || !timEndsWith(name, ".BIN")) return 0;
    return timEndsWith(name, "TM.BIN") || startsWith(name, "TLOGO") || strcmp(name, "TTCOMMPK.BIN") == 0 ||
                   strcmp(name, "END__ALL.BIN") == 0 || strcmp(name, "CNTSELWN.BIN") == 0
               ? 1
               : 0;
}

int imgIsMenuScreen(const char* path) {
    if (!imgIsScreenFile(path) || !timEndsWith(path, "TM.BIN")) return 0;
    // Cannot be null here, because imgIsScreenFile has already required a slash.
    const char* name = strrchr(path, '/') + 1;
    return strcmp(name, "STWMP0TM.BIN") && strcmp(name, "STWMP1TM.BIN") ? 1 : 0;
}

int sprIsSpriteFile(const char* p) {
    if (!startsWith(p, "AAA/DAT/FIELD/SPRT/")) return 0;
    const char* name = p + 19;
    // More than 4 characters are needed so that a bare .BIN is refused.
    return strlen(name) > 4 && !strchr(name, '/') && timEndsWith(name, ".BIN") ? 1 : 0;
}

int isArtFile(const char* path) {
    // Needed for the direct strcmp calls below, which take no null.
    if (!path) return 0;
    return sprIsSpriteFile(path) || imgIsScreenFile(path) || imgIsCardFile(path) ||
                   strcmp(path, "AAA/DAT/CARD/CARDDATA.BIN") == 0 || imgIsStageMask(path) || imgIsStageBg(path) ||
                   strcmp(path, "AAA/DAT/FIELD/FIELDCOM.BIN") == 0
               ? 1
               : 0;
}

int oldCardPath(const char* rel) { return startsWith(rel, "card/cardpak") || startsWith(rel, "field/sprt/") ? 1 : 0; }

// Returns the number of files in an array the caller frees, 0 with null when there are none, or -1
// when the disc is not open or memory runs out.
int listDat(PfsFile** out) {
    *out = nullptr;
    if (!pfsDiscIsOpen()) return -1;
    const int n = pfsList("AAA/DAT/", nullptr, 0);
    if (n <= 0) return 0;
    const PfsFile** ptrs = (const PfsFile**)malloc(sizeof *ptrs * n);
    PfsFile* files = (PfsFile*)malloc(sizeof *files * n);
    if (!ptrs || !files) {
        free(ptrs);
        free(files);
        return -1;
    }
    pfsList("AAA/DAT/", ptrs, n);
    for (int i = 0; i < n; i++) files[i] = *ptrs[i];
    free(ptrs);
    *out = files;
    return n;
}
