/*
 * Reads palette PNG images into one byte per pixel. The chunks are walked once, checking each CRC,
 * gathering the palette and transparency and joining the image data into one buffer; the header is
 * judged only after that walk, and then the data is inflated, unfiltered in place and unpacked.
 * Inner steps return null or a refusal text, which the entry point copies into the caller's
 * message buffer. A separate peek reads just the dimensions without decoding.
 */
#include "pc/png_read.h"

#include "pc/checksum.h"
#include "shared/be_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kMaxSide = 4096;

const char* const kIncomplete = "incomplete PNG (no header or no end)";

// Returns -1 in every case so callers can return its result directly. The message buffer is
// optional, and a long text is cut to fit.
int fail(char* why, size_t ws, const char* msg) {
    if (why && ws) snprintf(why, ws, "%s", msg);
    return -1;
}

struct Header {
    // Stays false until an IHDR of 13 bytes with compression and filter method 0 has been seen.
    bool valid;
    uint32_t w, h;
    int depth, colorType, interlace;
};

struct Joined {
    uint8_t* p;
    size_t n;
    size_t cap;
};

// Grows geometrically so that many small IDAT chunks cost linear time.
int append(Joined* j, const uint8_t* d, size_t n) {
    // n never exceeds cap, so the subtraction cannot wrap.
    if (n > j->cap - j->n) {
        size_t need = j->n + n;
        size_t cap = need + 4096;
        if (cap < j->cap * 2) cap = j->cap * 2;
        uint8_t* p = static_cast<uint8_t*>(realloc(j->p, cap));
        if (!p) return -1;
        j->p = p;
        j->cap = cap;
    }
    if (n) memcpy(j->p + j->n, d, n);
    j->n += n;
    return 0;
}

// Picks whichever of left, up and upper left is closest to a + b - c. For 10, 20 and 12 the
// estimate is 18, so 20 wins. Ties must go to a, then b, or the pixels would differ from what the
// writer predicted.
int paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

}  // namespace

// Each row is a filter byte followed by rb data bytes. Returns 0, or the unknown filter number, in
// which case earlier rows have already been rewritten.
int pngUnfilter(uint8_t* s, size_t rows, size_t rb, size_t bpp) {
    const uint8_t* up = nullptr;
    for (size_t y = 0; y < rows; y++) {
        uint8_t* line = s + y * (rb + 1);
        int f = line[0];
        uint8_t* r = line + 1;
        switch (f) {
        case 0:
            break;
        case 1:
            // Must run left to right, since each byte builds on the restored byte bpp places
            // before it. The first bpp bytes have no left neighbour and stay as they are.
            for (size_t i = bpp; i < rb; i++) r[i] = uint8_t(r[i] + r[i - bpp]);
            break;
        case 2:
            // The row above the first one counts as zeros, so there is nothing to add.
            if (up)
                for (size_t i = 0; i < rb; i++) r[i] = uint8_t(r[i] + up[i]);
            break;
        case 3:
            for (size_t i = 0; i < rb; i++) {
                int a = i >= bpp ? r[i - bpp] : 0, b = up ? up[i] : 0;
                r[i] = uint8_t(r[i] + ((a + b) >> 1));
            }
            break;
        case 4:
            for (size_t i = 0; i < rb; i++) {
                int a = i >= bpp ? r[i - bpp] : 0, b = up ? up[i] : 0, c = (i >= bpp && up) ? up[i - bpp] : 0;
                r[i] = uint8_t(r[i] + paeth(a, b, c));
            }
            break;
        default: return f;
        }
        // Later rows predict from restored bytes, not from the filtered ones.
        up = r;
    }
    return 0;
}

namespace {

void unpack(const uint8_t* s, int w, int h, int depth, size_t rb, uint8_t* px) {
    int per = 8 / depth;
    unsigned mask = (1u << depth) - 1;
    for (int y = 0; y < h; y++) {
        const uint8_t* r = s + size_t(y) * (rb + 1) + 1;
        uint8_t* dst = px + size_t(y) * size_t(w);
        if (depth == 8) {
            memcpy(dst, r, size_t(w));
            continue;
        }
        // Leftmost pixels sit in the highest bits. At depth 2, pixel 5 is in byte 1 and is shifted
        // down by 4.
        for (int x = 0; x < w; x++) dst[x] = uint8_t((r[x / per] >> (8 - depth * (x % per + 1))) & mask);
    }
}

// Walks the chunks; fills the header, palette, transparency and the joined
// image data. Returns null on success or the refusal.
const char* walkChunks(const uint8_t* d, size_t n, PngImage* o, Header* hd, Joined* idat) {
    size_t pos = 8;
    for (;;) {
        // At least 12 bytes remain here, the size of an empty chunk: length, type and CRC. The
        // caller ensures it for the first chunk and the end of the loop for later ones.
        uint32_t len = beU32(d + pos);
        if (len > n || size_t(len) + 12 > n - pos) return "truncated chunk";
        const uint8_t* type = d + pos + 4;
        const uint8_t* data = d + pos + 8;
        // The CRC covers the type and the data but not the length.
        if (crc32Of(type, size_t(len) + 4) != beU32(data + len)) return "chunk CRC mismatch (corrupt file)";
        if (!memcmp(type, "IHDR", 4)) {
            if (len == 13) {
                hd->w = beU32(data);
                hd->h = beU32(data + 4);
                hd->depth = data[8];
                hd->colorType = data[9];
                hd->interlace = data[12];
                hd->valid = data[10] == 0 && data[11] == 0;
            }
        } else if (!memcmp(type, "PLTE", 4)) {
            if (len % 3 != 0 || len < 3 || len > 768) return "bad palette chunk";
            o->nPal = int(len / 3);
            memcpy(o->rgb, data, len);
        } else if (!memcmp(type, "tRNS", 4)) {
            if (len > 256) return "bad transparency chunk";
            o->nAlpha = int(len);
            if (len) memcpy(o->alpha, data, len);
        } else if (!memcmp(type, "IDAT", 4)) {
            // The compressed stream may be split at any byte across IDAT chunks, so it is joined
            // before inflating.
            if (append(idat, data, len) != 0) return "out of memory";
        } else if (!memcmp(type, "IEND", 4)) {
            if (!hd->valid) return kIncomplete;
            return nullptr;
        }
        pos += size_t(len) + 12;
        if (n - pos < 12) return kIncomplete;
    }
}

const char* checkHeader(const Header& hd, const PngImage* o, int maxSide, int64_t maxPixels) {
    if (hd.colorType == 2 || hd.colorType == 6) return "truecolor PNG: save it as an indexed (palette) image";
    if (hd.colorType != 3) return "not an indexed (palette) PNG";
    if (hd.interlace != 0) return "interlaced PNG: save it without interlacing";
    if (hd.depth != 1 && hd.depth != 2 && hd.depth != 4 && hd.depth != 8) return "bad bit depth";
    // The sides are limited before they are multiplied, which keeps the product within 64 bits.
    if (hd.w < 1 || hd.w > uint32_t(maxSide) || hd.h < 1 || hd.h > uint32_t(maxSide) ||
        int64_t(hd.w) * int64_t(hd.h) > maxPixels)
        return "bad image size";
    if (o->nPal == 0) return "no palette";
    return nullptr;
}

// Inflates, checks and unfilters the image data into px; null or the refusal.
const char* decodeImage(const Joined& z, PngImage* o) {
    // Needs the two header bytes and the four checksum bytes. The method must be deflate, the
    // first two bytes a multiple of 31, and a preset dictionary is refused.
    if (z.n < 6 || (z.p[0] & 15) != 8 || beU16(z.p) % 31 != 0 || (z.p[1] & 0x20))
        return "bad zlib header";
    // Rows are padded to whole bytes: 5 pixels at depth 4 are 20 bits, so 3 bytes.
    size_t rb = (size_t(o->depth) * size_t(o->w) + 7) / 8;
    size_t want = size_t(o->h) * (rb + 1);
    uint8_t* s = static_cast<uint8_t*>(malloc(want));
    size_t got = 0;
    if (!s || pngInflate(z.p + 2, z.n - 6, s, want, &got) != 0 || got < want) {
        free(s);
        return "corrupt or short image data";
    }
    // The checksum is over the filtered bytes, so it must be compared before unfiltering
    // overwrites them.
    if (adler32Of(s, want) != beU32(z.p + z.n - 4)) {
        free(s);
        return "image data checksum mismatch (corrupt file)";
    }
    // Filters work on whole bytes, so the distance is 1 even when several pixels share a byte.
    if (pngUnfilter(s, size_t(o->h), rb, 1) != 0) {
        free(s);
        return "bad filter type";
    }
    o->px = static_cast<uint8_t*>(malloc(size_t(o->w) * size_t(o->h)));
    if (!o->px) {
        free(s);
        return "out of memory";
    }
    unpack(s, o->w, o->h, o->depth, rb, o->px);
    free(s);
    return nullptr;
}

}  // namespace

int pngReadIndexed(const uint8_t* d, size_t n, PngImage* o, char* why, size_t ws) {
    return pngReadIndexedWithin(d, n, kMaxSide, int64_t(kMaxSide) * kMaxSide, o, why, ws);
}

// Checks neither the CRC nor the format, and a side of zero is passed on. The outputs are written
// only on success.
int pngPeekSize(const uint8_t* d, size_t n, int* w, int* h) {
    // The header is the first chunk: 8 bytes of signature, its length and type, then the sides.
    if (!d || n < 24 || memcmp(d, kSignature, 8) != 0 || memcmp(d + 12, "IHDR", 4) != 0) return -1;
    const uint32_t pw = beU32(d + 16), ph = beU32(d + 20);
    if (pw > 0x7FFFFFFF || ph > 0x7FFFFFFF) return -1;
    *w = int(pw);
    *h = int(ph);
    return 0;
}

int pngReadIndexedWithin(const uint8_t* d, size_t n, int maxSide, int64_t maxPixels, PngImage* o, char* why,
                         size_t ws) {
    if (!o) return fail(why, ws, "not a PNG file");
    // Clears without freeing, so pixels from an earlier read must be released first. After a
    // failure px is null, though palette fields may be filled.
    memset(o, 0, sizeof *o);
    if (!d || n < 8 || memcmp(d, kSignature, 8) != 0) return fail(why, ws, "not a PNG file");
    // The signature plus the smallest possible chunk, which walkChunks reads without a check of
    // its own.
    if (n < 20) return fail(why, ws, kIncomplete);
    Header hd{};
    Joined idat{};
    const char* err = walkChunks(d, n, o, &hd, &idat);
    if (!err) err = checkHeader(hd, o, maxSide, maxPixels);
    if (!err) {
        o->w = int(hd.w);
        o->h = int(hd.h);
        o->depth = hd.depth;
        err = decodeImage(idat, o);
    }
    // Reached on success and on refusal alike, so the joined data is released either way.
    free(idat.p);
    if (err) return fail(why, ws, err);
    return 0;
}

void pngImageFree(PngImage* p) {
    if (!p) return;
    free(p->px);
    // Makes a second call harmless. The PngImage itself stays with the caller.
    p->px = nullptr;
}
