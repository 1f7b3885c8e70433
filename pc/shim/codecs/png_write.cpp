#include "pc/png_write.h"

#include "pc/checksum.h"
#include "pc/deflate.h"

#include <cstdlib>
#include <cstring>

namespace {

inline uint8_t paeth(int a, int b, int c) {
    int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
    int ab = pb < pa ? b : a;
    int pab = pb < pa ? pb : pa;
    return uint8_t(pc < pab ? c : ab);
}

// Applies filter f (1-4) to one row into `out` and returns the number of
// places where a byte differs from the one before it (the first byte counts
// when it is not 0). Stops once the count reaches `limit`: such a row can no
// longer win.
template <int F>
size_t filterRowAs(const uint8_t* row, const uint8_t* up, size_t rb, uint8_t* out, size_t limit) {
    size_t cost = 0;
    uint8_t last = 0;
    for (size_t start = 0; start < rb; start += 256) {
        size_t end = rb - start < 256 ? rb : start + 256;
        for (size_t i = start; i < end; i++) {
            int a = i ? row[i - 1] : 0, b = up[i], c = i ? up[i - 1] : 0;
            int pred = F == 1 ? a : F == 2 ? b : F == 3 ? (a + b) >> 1 : paeth(a, b, c);
            uint8_t v = uint8_t(row[i] - pred);
            out[i] = v;
            cost += v != last;
            last = v;
        }
        if (cost >= limit) break;
    }
    return cost;
}

size_t filterRow(int f, const uint8_t* row, const uint8_t* up, size_t rb, uint8_t* out, size_t limit) {
    switch (f) {
    case 1:
        return filterRowAs<1>(row, up, rb, out, limit);
    case 2:
        return filterRowAs<2>(row, up, rb, out, limit);
    case 3:
        return filterRowAs<3>(row, up, rb, out, limit);
    default:
        return filterRowAs<4>(row, up, rb, out, limit);
    }
}

size_t changes(const uint8_t* p, size_t n) {
    size_t cost = 0;
    uint8_t last = 0;
    for (size_t i = 0; i < n; i++) {
        cost += p[i] != last;
        last = p[i];
    }
    return cost;
}

void putU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Packs and filters the rows into the scanline buffer; null without memory.
uint8_t* scanlines(const uint8_t* px, int w, int h, int depth, size_t rb, size_t* scanLen) {
    uint8_t* rows = static_cast<uint8_t*>(calloc(size_t(h) + 1, rb));
    if (!rows) return nullptr;
    for (int y = 0; y < h; y++) {
        const uint8_t* src = px + size_t(y) * size_t(w);
        uint8_t* dst = rows + size_t(y) * rb;
        if (depth == 8) {
            memcpy(dst, src, size_t(w));
        } else {
            for (int x = 0; x < w; x++) dst[x / 2] |= uint8_t((src[x] & 15) << (x % 2 ? 0 : 4));
        }
    }
    *scanLen = size_t(h) * (rb + 1);
    uint8_t* scan = static_cast<uint8_t*>(malloc(*scanLen));
    uint8_t* cand = static_cast<uint8_t*>(malloc(2 * rb));
    if (!scan || !cand) {
        free(rows);
        free(scan);
        free(cand);
        return nullptr;
    }
    const uint8_t* zero = rows + size_t(h) * rb;
    for (int y = 0; y < h; y++) {
        const uint8_t* row = rows + size_t(y) * rb;
        const uint8_t* up = y ? row - rb : zero;
        // Filter None costs double; ties keep the lower type, so a filter
        // must be strictly cheaper to win, and a cost of 0 cannot be beaten.
        size_t bestCost = 2 * changes(row, rb);
        int best = 0;
        const uint8_t* bestBytes = row;
        for (int f = 1; f < 5 && bestCost > 0; f++) {
            uint8_t* out = bestBytes == cand ? cand + rb : cand;
            size_t cost = filterRow(f, row, up, rb, out, bestCost);
            if (cost < bestCost) {
                bestCost = cost;
                best = f;
                bestBytes = out;
            }
        }
        uint8_t* dst = scan + size_t(y) * (rb + 1);
        dst[0] = uint8_t(best);
        memcpy(dst + 1, bestBytes, rb);
    }
    free(rows);
    free(cand);
    return scan;
}

}  // namespace

void pngChunk(Buf* b, const char* type, const uint8_t* data, size_t n) {
    uint8_t head[8];
    putU32(head, uint32_t(n));
    memcpy(head + 4, type, 4);
    bufPut(b, head, 8);
    bufPut(b, data, n);
    uint8_t crc[4];
    putU32(crc, crc32Update(crc32Of(type, 4), data, n));
    bufPut(b, crc, 4);
}

int pngWriteIndexed(const uint8_t* px, int w, int h, int depth, const uint8_t* rgb, int nColors,
                    const uint8_t* alpha, int nAlpha, uint8_t** out, size_t* len) {
    if (!px || !rgb || !out || !len || w <= 0 || h <= 0 || (depth != 4 && depth != 8) || nColors < 1 ||
        nColors > (1 << depth) || nAlpha < 0 || nAlpha > nColors)
        return -1;
    size_t rb = depth == 8 ? size_t(w) : (size_t(w) + 1) / 2;
    size_t scanLen = 0;
    uint8_t* scan = scanlines(px, w, h, depth, rb, &scanLen);
    if (!scan) return -1;
    Buf z{};
    int rc = deflateZlib(scan, scanLen, &z);
    free(scan);
    // A chunk length is at most 2^31 - 1.
    if (rc != 0 || z.bad || z.n > 0x7FFFFFFF) {
        bufFree(&z);
        return -1;
    }

    Buf file{};
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bufPut(&file, sig, 8);
    uint8_t ihdr[13];
    putU32(ihdr, uint32_t(w));
    putU32(ihdr + 4, uint32_t(h));
    ihdr[8] = uint8_t(depth);
    ihdr[9] = 3;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    pngChunk(&file, "IHDR", ihdr, 13);
    pngChunk(&file, "PLTE", rgb, size_t(nColors) * 3);
    if (alpha && nAlpha > 0) pngChunk(&file, "tRNS", alpha, size_t(nAlpha));
    pngChunk(&file, "IDAT", z.p, z.n);
    pngChunk(&file, "IEND", nullptr, 0);
    bufFree(&z);
    if (file.bad) {
        bufFree(&file);
        return -1;
    }
    *out = file.p;
    *len = file.n;
    return 0;
}
