// Indexed PNG files in memory: rows packed, filtered and compressed.
#include "pc/png_write.h"

#include "pc/checksum.h"
#include "pc/deflate.h"
#include "shared/be_bytes.h"

#include <cstdlib>
#include <cstring>

namespace {

// The byte filter F (1 Sub, 2 Up, 3 Average, 4 Paeth) predicts from the
// left (a), upper (b) and upper-left (c) neighbours. Paeth takes the left
// byte when its distance is not above the other two, else the upper one
// when its distance is not above the upper-left's.
template <int F>
inline int pngwPredict(int a, int b, int c) {
    if (F == 1) return a;
    if (F == 2) return b;
    if (F == 3) return (a + b) >> 1;
    int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
    int ab = pb < pa ? b : a;
    int pab = pb < pa ? pb : pa;
    return pc < pab ? c : ab;
}

// The rows are filtered and their changes counted sixteen bytes at a time,
// in loops of a fixed count the compiler turns into vector code.
constexpr size_t kPngwLanes = 16;
constexpr size_t kPngwCostSpan = 256;

// The number of places in out[from, to) where a byte differs from the one
// before it; from > 0.
size_t pngwChanges(const uint8_t* out, size_t from, size_t to) {
    uint8_t lane[kPngwLanes] = {};
    size_t i = from, cost = 0;
    // At most kPngwCostSpan / kPngwLanes blocks, so no lane overflows.
    for (; i + kPngwLanes <= to; i += kPngwLanes)
        for (size_t k = 0; k < kPngwLanes; k++) lane[k] = uint8_t(lane[k] + (out[i + k] != out[i + k - 1]));
    for (size_t k = 0; k < kPngwLanes; k++) cost += lane[k];
    for (; i < to; i++) cost += out[i] != out[i - 1];
    return cost;
}

// Applies filter F to one row into `out` and returns the number of places
// where a byte differs from the one before it (the first byte counts when
// it is not 0). Stops once the count reaches `limit`: such a row can no
// longer win.
template <int F>
size_t pngwFilterRow(const uint8_t* __restrict row, const uint8_t* __restrict up, size_t rb, uint8_t* __restrict out,
                     size_t limit) {
    out[0] = uint8_t(row[0] - pngwPredict<F>(0, up[0], 0));
    size_t cost = out[0] != 0;
    for (size_t start = 1; start < rb && cost < limit; start += kPngwCostSpan) {
        size_t end = rb - start < kPngwCostSpan ? rb : start + kPngwCostSpan, i = start;
        for (; i + kPngwLanes <= end; i += kPngwLanes)
            for (size_t k = 0; k < kPngwLanes; k++)
                out[i + k] = uint8_t(row[i + k] - pngwPredict<F>(row[i + k - 1], up[i + k], up[i + k - 1]));
        for (; i < end; i++) out[i] = uint8_t(row[i] - pngwPredict<F>(row[i - 1], up[i], up[i - 1]));
        cost += pngwChanges(out, start, end);
    }
    return cost;
}

size_t pngwFilter(int f, const uint8_t* row, const uint8_t* up, size_t rb, uint8_t* out, size_t limit) {
    switch (f) {
    case 1:
        return pngwFilterRow<1>(row, up, rb, out, limit);
    case 2:
        return pngwFilterRow<2>(row, up, rb, out, limit);
    case 3:
        return pngwFilterRow<3>(row, up, rb, out, limit);
    default:
        return pngwFilterRow<4>(row, up, rb, out, limit);
    }
}

// Filter None's count: the row's own changes.
size_t pngwRowChanges(const uint8_t* row, size_t rb) {
    size_t cost = row[0] != 0;
    for (size_t start = 1; start < rb; start += kPngwCostSpan)
        cost += pngwChanges(row, start, rb - start < kPngwCostSpan ? rb : start + kPngwCostSpan);
    return cost;
}

// Packs and filters the rows into the scanline buffer; null without memory.
// Rows at depth 8 are filtered where they lie; at depth 4 each is packed
// first, the one above kept beside it.
uint8_t* pngwScanlines(const uint8_t* px, int w, int h, int depth, size_t rb, size_t* scanLen) {
    *scanLen = size_t(h) * (rb + 1);
    uint8_t* scan = static_cast<uint8_t*>(malloc(*scanLen));
    // The zero row above the first row, two candidate rows, two packed rows.
    uint8_t* work = static_cast<uint8_t*>(calloc(depth == 8 ? 3 : 5, rb));
    if (!scan || !work) {
        free(scan);
        free(work);
        return nullptr;
    }
    uint8_t* cand = work + rb;
    const uint8_t* up = work;
    for (int y = 0; y < h; y++) {
        const uint8_t* src = px + size_t(y) * size_t(w);
        const uint8_t* row = src;
        if (depth == 4) {
            uint8_t* packed = work + (3 + size_t(y & 1)) * rb;
            for (size_t x = 0; x < size_t(w) / 2; x++) packed[x] = uint8_t((src[2 * x] & 15) << 4 | (src[2 * x + 1] & 15));
            if (w & 1) packed[rb - 1] = uint8_t((src[w - 1] & 15) << 4);
            row = packed;
        }
        // Filter None costs double; ties keep the lower type, so a filter
        // must be strictly cheaper to win, and a cost of 0 cannot be beaten.
        size_t bestCost = 2 * pngwRowChanges(row, rb);
        int best = 0;
        const uint8_t* bestBytes = row;
        for (int f = 1; f < 5 && bestCost > 0; f++) {
            uint8_t* out = bestBytes == cand ? cand + rb : cand;
            size_t cost = pngwFilter(f, row, up, rb, out, bestCost);
            if (cost < bestCost) {
                bestCost = cost;
                best = f;
                bestBytes = out;
            }
        }
        uint8_t* dst = scan + size_t(y) * (rb + 1);
        dst[0] = uint8_t(best);
        memcpy(dst + 1, bestBytes, rb);
        up = row;
    }
    free(work);
    return scan;
}

}  // namespace

void pngChunk(Buf* b, const char* type, const uint8_t* data, size_t n) {
    bufPutBe32(b, uint32_t(n));
    bufPut(b, type, 4);
    bufPut(b, data, n);
    bufPutBe32(b, crc32Update(crc32Of(type, 4), data, n));
}

int pngWriteIndexed(const uint8_t* px, int w, int h, int depth, const uint8_t* rgb, int nColors,
                    const uint8_t* alpha, int nAlpha, uint8_t** out, size_t* len) {
    if (!px || !rgb || !out || !len || w <= 0 || h <= 0 || (depth != 4 && depth != 8) || nColors < 1 ||
        nColors > (1 << depth) || nAlpha < 0 || nAlpha > nColors)
        return -1;
    size_t rb = depth == 8 ? size_t(w) : (size_t(w) + 1) / 2;
    size_t scanLen = 0;
    uint8_t* scan = pngwScanlines(px, w, h, depth, rb, &scanLen);
    if (!scan) return -1;
    Buf file{};
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bufPut(&file, sig, 8);
    uint8_t ihdr[13];
    beSet32(ihdr, uint32_t(w));
    beSet32(ihdr + 4, uint32_t(h));
    ihdr[8] = uint8_t(depth);
    ihdr[9] = 3;
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    pngChunk(&file, "IHDR", ihdr, 13);
    pngChunk(&file, "PLTE", rgb, size_t(nColors) * 3);
    if (alpha && nAlpha > 0) pngChunk(&file, "tRNS", alpha, size_t(nAlpha));
    // The stream is compressed straight into its chunk, whose length and
    // CRC follow once it is complete.
    size_t idat = file.n;
    static const uint8_t idatHead[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    bufPut(&file, idatHead, 8);
    int rc = deflateZlib(scan, scanLen, &file);
    free(scan);
    size_t zn = file.n - idat - 8;
    // A chunk length is at most 2^31 - 1.
    if (rc != 0 || file.bad || zn > 0x7FFFFFFF) {
        bufFree(&file);
        return -1;
    }
    beSet32(file.p + idat, uint32_t(zn));
    bufPutBe32(&file, crc32Of(file.p + idat + 4, zn + 4));
    pngChunk(&file, "IEND", nullptr, 0);
    if (file.bad) {
        bufFree(&file);
        return -1;
    }
    *out = file.p;
    *len = file.n;
    return 0;
}
