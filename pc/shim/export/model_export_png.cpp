// The exported fighter's texture: each variant (page, colour mode, palette,
// semi-transparency) decoded from the packed rows into a 256x256 RGBA tile,
// the tiles laid out four to a row, and the atlas written as a PNG whose zlib
// stream is one fixed-code DEFLATE block of our own greedy compressor.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pc/checksum.h"
#include "pc/model_export_internal.h"
#include "pc/png_write.h"
#include "shared/be_bytes.h"

namespace mexp {

using bake::fail;

namespace {

// WINDOW is the reach of a DEFLATE distance and also the size of the hash table, so it has to
// cover the 15 bits that hash3 returns.
enum { TILE = 256, WINDOW = 32768, CHAIN_TRIES = 32, MATCH_MAX = 258 };

// Expands five bits per channel, red lowest, so that 31 becomes 255 and 16 becomes 131. The whole
// value 0 is transparent; 0x8000 is black with the flag set and stays visible. semi applies where
// the flag is set and the variant blends.
void colour(uint16_t c, int semi, int alphaCode, uint8_t* px) {
    if (c == 0) {
        px[0] = px[1] = px[2] = px[3] = 0;
        return;
    }
    px[0] = uint8_t((c & 31) * 255 / 31);
    px[1] = uint8_t(((c >> 5) & 31) * 255 / 31);
    px[2] = uint8_t(((c >> 10) & 31) * 255 / 31);
    px[3] = uint8_t(alphaCode == 0 || !(c & 0x8000) ? 255 : semi);
}

// The bit writer: least significant bit first into room reserved beforehand.
struct Bits {
    uint8_t* at;
    uint64_t acc;
    int n;
};

// Fewer than 8 bits remain in acc between calls. value must have no bits above n, since nothing
// masks it, and the caller must have reserved the room.
void putBits(Bits* w, uint32_t value, int n) {
    w->acc |= uint64_t(value) << w->n;
    w->n += n;
    while (w->n >= 8) {
        *w->at++ = uint8_t(w->acc);
        w->acc >>= 8;
        w->n -= 8;
    }
}

// DEFLATE sends Huffman codes from their top bit, while putBits sends the lowest first; 001 in
// three bits becomes 100.
constexpr uint32_t revBits(uint32_t v, int n) {
    uint32_t r = 0;
    for (int i = 0; i < n; i++) r = (r << 1) | ((v >> i) & 1);
    return r;
}

// The fixed literal/length codes, reversed into the writer's bit order.
struct FixedCodes {
    uint16_t code[288];
    uint8_t len[288];
};

// The four ranges are those of DEFLATE's fixed code. Symbol 65 gets 0x30 + 65 = 0x71 in 8 bits,
// stored reversed as 0x8E.
constexpr FixedCodes makeFixed() {
    FixedCodes f{};
    for (int s = 0; s < 288; s++) {
        uint32_t code = 0;
        int len = 0;
        if (s < 144) code = 0x30 + uint32_t(s), len = 8;
        else if (s < 256) code = 0x190 + uint32_t(s - 144), len = 9;
        else if (s < 280) code = uint32_t(s - 256), len = 7;
        else code = 0xC0 + uint32_t(s - 280), len = 8;
        f.code[s] = uint16_t(revBits(code, len));
        f.len[s] = uint8_t(len);
    }
    return f;
}

constexpr FixedCodes kFixed = makeFixed();

inline void putSym(Bits* w, int s) { putBits(w, kFixed.code[s], kFixed.len[s]); }

// The shift leaves 15 bits, an index below 32768. Collisions cost time but do no harm, as matchLen
// compares the real bytes.
uint32_t hash3(const uint8_t* p) {
    return ((uint32_t(p[0]) * 506832829u) ^ (uint32_t(p[1]) * 2654435761u) ^ (uint32_t(p[2]) * 40503u)) >> 17;
}

// The length of the common run of a and c, up to max.
size_t matchLen(const uint8_t* a, const uint8_t* c, size_t max) {
    size_t len = 0;
    while (len + 8 <= max) {
        uint64_t x, y;
        memcpy(&x, a + len, 8);
        memcpy(&y, c + len, 8);
        // On a little-endian machine the lowest differing bit lies in the first differing byte:
        // with 16 trailing zero bits, two more bytes match.
        if (x != y) return len + size_t(__builtin_ctzll(x ^ y) / 8);
        len += 8;
    }
    while (len < max && a[len] == c[len]) len++;
    return len;
}

// len must be at least 3, or the search would run off the front of the table. Length 258 has its
// own code, 285; length 14 takes code 266, whose base is 13, and one extra bit of 1. Extra bits
// are sent unreversed, unlike the codes.
void putMatch(Bits* w, int len, uint32_t dist) {
    int li = 28;
    if (len < MATCH_MAX)
        while (kDeflateLBase[li] > len) li--;
    putSym(w, 257 + li);
    if (kDeflateLExt[li]) putBits(w, uint32_t(len - kDeflateLBase[li]), kDeflateLExt[li]);
    const int dc = deflateDistCode(dist);
    putBits(w, revBits(uint32_t(dc), 5), 5);
    if (kDeflateDExt[dc]) putBits(w, dist - deflateDistBase(dc), kDeflateDExt[dc]);
}

}  // namespace

// Reads outside the stored area give 0, which decodes as a transparent colour.
uint16_t vramAt(const Model* m, int row, int col) {
    if (row < 0 || row >= VRAM_ROWS || col < 0 || col >= m->vw) return 0;
    return m->vram[size_t(row) * size_t(m->vw) + size_t(col)];
}

// A page starts 64 columns after the last. A 16-bit word holds four texels in mode 0 and two in
// mode 1, lowest bits first: page 2, u = 5 in mode 0 reads column 129 and shifts by 4. Other modes
// return the colour itself.
int texelAt(const Model* m, int page, int mode, int u, int v) {
    const int base = 64 * page;
    if (mode == 0) return (vramAt(m, v, base + u / 4) >> (4 * (u % 4))) & 15;
    if (mode == 1) return (vramAt(m, v, base + u / 2) >> (8 * (u % 2))) & 255;
    return vramAt(m, v, base + u);
}

void variantRgba(const Model* m, const Variant* v, uint8_t* tile) {
    const int palSize = v->mode == 0 ? 16 : v->mode == 1 ? 256 : 0;
    const int semi = v->alpha == 1 ? 128 : v->alpha == 2 ? 64 : 255;
    uint8_t pal[256][4];
    // Decoding the palette once turns each texel into a copy; texelAt's masks keep t below
    // palSize.
    for (int i = 0; i < palSize; i++) colour(vramAt(m, v->cy, v->cx + i), semi, v->alpha, pal[i]);
    for (int y = 0; y < TILE; y++)
        for (int x = 0; x < TILE; x++) {
            uint8_t* px = tile + 4 * (size_t(y) * TILE + size_t(x));
            const int t = texelAt(m, v->page, v->mode, x, y);
            if (palSize) memcpy(px, pal[t], 4);
            else colour(uint16_t(t), semi, v->alpha, px);
        }
}

// Shared by the texture coordinates and the atlas, which must agree on the layout. Six variants
// give 4 columns and 2 rows, 1024 by 512; none counts as one.
void atlasSize(int variants, int* cols, int* w, int* h) {
    const int n = variants > 1 ? variants : 1;
    *cols = n < 4 ? n : 4;
    *w = *cols * TILE;
    *h = (n + *cols - 1) / *cols * TILE;
}

uint8_t* buildAtlas(Bk* b, const Model* m, const Variant* v, int n, int* w, int* h) {
    int cols;
    atlasSize(n, &cols, w, h);
    uint8_t* atlas = static_cast<uint8_t*>(bake::aalloc(b, size_t(*w) * size_t(*h) * 4));
    uint8_t* tile = static_cast<uint8_t*>(bake::aalloc(b, TILE * TILE * 4));
    for (int i = 0; i < n; i++) {
        variantRgba(m, &v[i], tile);
        const size_t x0 = size_t(i % cols) * TILE, y0 = size_t(i / cols) * TILE;
        for (int y = 0; y < TILE; y++)
            memcpy(atlas + ((y0 + size_t(y)) * size_t(*w) + x0) * 4, tile + size_t(y) * TILE * 4, TILE * 4);
    }
    return atlas;
}

// Appends a zlib stream to out. head holds the newest position for a hash and link, a ring of
// WINDOW entries, the one before it, so a chain runs from near to far.
void zlibCompress(Bk* b, ::Buf* out, const uint8_t* src, size_t n) {
    int32_t* head = static_cast<int32_t*>(malloc(sizeof(int32_t) * WINDOW));
    int32_t* link = static_cast<int32_t*>(malloc(sizeof(int32_t) * WINDOW));
    if (!head || !link) {
        free(head);
        free(link);
        fail(b, "out of memory");
    }
    // All bytes 0xFF make every entry -1, the end of a chain.
    memset(head, 0xFF, sizeof(int32_t) * WINDOW);
    memset(link, 0xFF, sizeof(int32_t) * WINDOW);
    // A literal takes at most 9 bits and a match at most 31 bits for 3 bytes or
    // more: two bytes of room per input byte are plenty.
    if (n > (SIZE_MAX - 64) / 2 || bufReserve(out, 2 * n + 64) != 0) {
        free(head);
        free(link);
        fail(b, "out of memory");
    }
    // Writes straight into the reserved room after out's present contents; out->n is brought up to
    // date once the bits are flushed.
    Bits w{out->p + out->n, 0, 0};
    *w.at++ = 0x78;
    *w.at++ = 0x01;
    // The block header: one bit for the last block, then two for the fixed codes.
    putBits(&w, 1, 1);
    putBits(&w, 1, 2);
    auto insert = [&](size_t q) {
        const uint32_t h = hash3(src + q);
        link[q % WINDOW] = head[h];
        head[h] = int32_t(q);
    };
    size_t p = 0;
    while (p < n) {
        int best = 0;
        uint32_t bestDist = 0;
        if (n - p >= 3) {
            const size_t maxLen = n - p < size_t(MATCH_MAX) ? n - p : size_t(MATCH_MAX);
            int32_t cand = head[hash3(src + p)];
            for (int tries = 0; tries < CHAIN_TRIES && cand >= 0 && p - size_t(cand) <= WINDOW; tries++) {
                // A candidate that differs at the best length so far cannot beat it.
                if (best == 0 || src[size_t(cand) + size_t(best)] == src[p + size_t(best)]) {
                    const size_t len = matchLen(src + cand, src + p, maxLen);
                    // Strictly longer wins, so among equal lengths the nearest match stays, which
                    // needs no more distance bits.
                    if (int(len) > best) best = int(len), bestDist = uint32_t(p - size_t(cand));
                    // Besides saving time, this keeps best below maxLen, so the one-byte check
                    // above cannot read past the input.
                    if (len == maxLen) break;
                }
                cand = link[size_t(cand) % WINDOW];
            }
        }
        if (best >= 3) {
            putMatch(&w, best, bestDist);
            // Positions inside the match are entered too, so later matches can start there. hash3
            // reads three bytes, hence the limit near the end.
            for (size_t q = p; q < p + size_t(best); q++)
                if (n - q >= 3) insert(q);
            p += size_t(best);
        } else {
            if (n - p >= 3) insert(p);
            putSym(&w, src[p]);
            p++;
        }
    }
    free(head);
    free(link);
    // Symbol 256 ends the block. The last byte is then filled with zero bits, because the checksum
    // of the uncompressed data has to start on a byte boundary.
    putSym(&w, 256);
    if (w.n) putBits(&w, 0, 8 - w.n);
    out->n = size_t(w.at - out->p);
    bufPutBe32(out, adler32Of(src, n));
    if (out->bad) fail(b, "out of memory");
}

void writePng(Bk* b, ::Buf* out, int w, int h, const uint8_t* rgba) {
    const size_t row = size_t(w) * 4, rawLen = size_t(h) * (row + 1);
    uint8_t* raw = static_cast<uint8_t*>(bake::aalloc(b, rawLen));
    // Each row is preceded by a filter byte, which must be 0 for unfiltered data; it is not
    // written here, so this needs zeroed memory from aalloc.
    for (int y = 0; y < h; y++) memcpy(raw + size_t(y) * (row + 1) + 1, rgba + size_t(y) * row, row);
    // The destructor frees the compressed data however the function is left, by return or by
    // exception.
    struct Held {
        ::Buf z{};
        ~Held() { bufFree(&z); }
    } held;
    zlibCompress(b, &held.z, raw, rawLen);
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bufPut(out, kSig, 8);
    // Width and height are filled in below, big-endian; 8 is the bit depth and 6 the colour type
    // RGBA.
    uint8_t ihdr[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};
    beSet32(ihdr, uint32_t(w));
    beSet32(ihdr + 4, uint32_t(h));
    pngChunk(out, "IHDR", ihdr, 13);
    pngChunk(out, "IDAT", held.z.p, held.z.n);
    pngChunk(out, "IEND", nullptr, 0);
    // Write errors collect in out->bad and are checked once here. A PNG chunk length may not
    // exceed 0x7FFFFFFF.
    if (out->bad || held.z.n > 0x7FFFFFFF) fail(b, "out of memory");
}

}  // namespace mexp
