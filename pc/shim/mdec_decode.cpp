// The frame decoder's second stage: run-level halfwords dequantised into 8x8
// blocks, inverse-transformed and turned into RGB pixels, macroblocks taken
// column by column.
#include <cstring>

#include "pc/mdec.h"

namespace {

// Turns run-level halfwords into RGB pixels. For each macroblock hostMdecDecodeFrame has hmBlock
// fill six coefficient blocks, hmIdct transform each in place and putPixel combine them. All
// blocks share one token cursor and carry no position of their own, so they must be read strictly
// in order. Malformed blocks are counted in the stats and decoding goes on.
struct Tokens {
    const uint8_t* p;
    int count, at = 0;
    int peek() const { return p[2 * at] | p[2 * at + 1] << 8; }
};

int clampCoef(int v) { return v < -1024 ? -1024 : v > 1023 ? 1023 : v; }
int sext10(int v) { return (v & 0x200) ? v - 0x400 : v; }

// Divides by 8 to the nearest, halves away from zero: 12 gives 2 and -12 gives -2.
int div8(int x) { return x < 0 ? -((-x + 4) / 8) : (x + 4) / 8; }

void hmBlock(Tokens* tk, const uint8_t* q, int* blk, HostMdecStats* st) {
    // Only coded coefficients are written below, so the rest must start at zero.
    memset(blk, 0, 64 * sizeof *blk);
    while (tk->at < tk->count && tk->peek() == HM_EOB) tk->at++;
    if (tk->at >= tk->count) {
        st->errors++;
        return;
    }
    int h = tk->peek();
    tk->at++;
    int s = h >> 10, k = 0;
    // The first halfword holds the scale s above a DC level that s does not multiply. With s 0 the
    // quantiser table and the zigzag order are both bypassed.
    int coef = s ? sext10(h & 0x3FF) * q[0] : sext10(h & 0x3FF) * 2;
    for (;;) {
        blk[s ? hmZigzag[k] : k] = clampCoef(coef);
        if (tk->at >= tk->count) {
            st->errors++;
            return;
        }
        h = tk->peek();
        // A run of 3 after k = 0 lands on k = 4, skipping three zeros.
        k += (h >> 10) + 1;
        if (k > 63) {
            if (h == HM_EOB) {
                tk->at++;
                st->eobBlocks++;
            } else {
                st->errors++;
            }
            return;
        }
        tk->at++;
        int v = sext10(h & 0x3FF);
        // q is indexed in scan order, not block order. Level 3, q 16 and s 2 give 96 / 8 = 12.
        coef = s ? div8(v * q[k] * s) : v * 2;
    }
}

// Transforms columns and writes them as rows, so the second pass in hmIdct restores the
// orientation.
void hmIdctPass(const int* in, int* out, const int16_t* scale) {
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            int sum = 0;
            for (int z = 0; z < 8; z++) sum += in[z * 8 + y] * scale[z * 8 + x];
            out[y * 8 + x] = (sum + 32768) >> 16;
        }
}

void hmIdct(int* blk, const int16_t* scale) {
    int tmp[64];
    hmIdctPass(blk, tmp, scale);
    hmIdctPass(tmp, blk, scale);
}

int clampPix(int v) { return v < -128 ? 0 : v < 128 ? v + 128 : 255; }

void putPixel(uint8_t* out, int depth, long index, int y, int cb, int cr) {
    int r = clampPix(y + ((cr * 91881) >> 16));
    int g = clampPix(y - ((cb * 22554 + cr * 46802) >> 16));
    int b = clampPix(y + ((cb * 116130) >> 16));
    if (depth == 24) {
        uint8_t* p = out + index * 3;
        p[0] = uint8_t(r);
        p[1] = uint8_t(g);
        p[2] = uint8_t(b);
    } else {
        int v = (b >> 3) | (g >> 3) << 5 | (r >> 3) << 10;
        out[index * 2] = uint8_t(v);
        out[index * 2 + 1] = uint8_t(v >> 8);
    }
}

}  // namespace

int hostMdecDecodeFrame(HostMdec* m, const uint32_t* data, int width, int height, int depth, void* out,
                        HostMdecStats* stats) {
    if (!m || !data || !out || width <= 0 || height <= 0 || width % 16 || height % 16) return -1;
    // A header from hostMdecVlc2 (0x38000000 plus size) has 2 in these bits, giving depth 24.
    if (depth == 0) depth = ((data[0] >> 26) & 3) == 2 ? 24 : ((data[0] >> 26) & 3) == 3 ? 15 : -1;
    if (depth != 15 && depth != 24) return -1;
    HostMdecStats local{};
    HostMdecStats* st = stats ? stats : &local;
    *st = HostMdecStats{};
    Tokens tk{(const uint8_t*)(data + 1), int(data[0] & 0xFFFF) * 2};
    st->tokens = tk.count;
    int rows = height / 16, mbs = (width / 16) * rows;
    int blk[6][64];
    for (int mb = 0; mb < mbs; mb++) {
        for (int b = 0; b < 6; b++) {
            hmBlock(&tk, m->qt[b < 2 ? 1 : 0], blk[b], st);
            st->blocks++;
            hmIdct(blk[b], m->scale);
        }
        // With height 240 there are 15 rows, so mb 17 starts at x 16, y 32.
        int x0 = (mb / rows) * 16, y0 = (mb % rows) * 16;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                // Pixel x 9, y 3 takes luma from block 3 and chroma from entry 12, shared by 2x2
                // pixels.
                const int* yb = blk[2 + (y >= 8) * 2 + (x >= 8)];
                int c = (y / 2) * 8 + x / 2;
                putPixel((uint8_t*)out, depth, long(y0 + y) * width + x0 + x, yb[(y % 8) * 8 + x % 8], blk[1][c],
                         blk[0][c]);
            }
    }
    st->macroblocks = mbs;
    st->tokens = tk.at;
    return 0;
}
