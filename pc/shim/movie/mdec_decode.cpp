// The frame decoder's second stage: run-level halfwords dequantised into 8x8
// blocks, inverse-transformed and turned into RGB pixels, macroblocks taken
// column by column.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/mdec.h"

namespace {

struct Tokens {
    const uint8_t* p;
    int count, at = 0;
    int peek() const { return p[2 * at] | p[2 * at + 1] << 8; }
};

int clampCoef(int v) { return v < -1024 ? -1024 : v > 1023 ? 1023 : v; }
int sext10(int v) { return (v ^ 0x200) - 0x200; }

// x / 8 rounded half away from zero, without a branch on the sign.
int div8(int x) {
    int sign = x >> 31, mag = (x ^ sign) - sign;
    return (((mag + 4) >> 3) ^ sign) - sign;
}

// A block of coefficients (clamped to 11 bits) or of pixels; both passes of
// the transform stay within 16 bits a value (at most 2705 after the first,
// 7146 after the second, for any coefficients).
struct alignas(16) Block {
    int16_t v[64];
    int rows, cols;  // how many leading rows and columns can hold a non-zero coefficient
};

// The rows and columns a block's coefficients up to scan position k (in
// scan order, or in plain order when `plain`) can reach.
struct Reach {
    uint8_t rows[2][64], cols[2][64];
    Reach() {
        for (int plain = 0; plain < 2; plain++)
            for (int k = 0, r = 0, c = 0; k < 64; k++) {
                int at = plain ? k : hmZigzag[k];
                r = (at >> 3) + 1 > r ? (at >> 3) + 1 : r;
                c = (at & 7) + 1 > c ? (at & 7) + 1 : c;
                rows[plain][k] = uint8_t(r), cols[plain][k] = uint8_t(c);
            }
    }
};

void hmBlock(Tokens* tk, const uint8_t* q, Block* blk, HostMdecStats* st, const Reach& reach) {
    memset(blk->v, 0, sizeof blk->v);
    blk->rows = blk->cols = 1;
    while (tk->at < tk->count && tk->peek() == HM_EOB) tk->at++;
    if (tk->at >= tk->count) {
        st->errors++;
        return;
    }
    int h = tk->peek();
    tk->at++;
    int s = h >> 10, k = 0, last = 0;
    int coef = s ? sext10(h & 0x3FF) * q[0] : sext10(h & 0x3FF) * 2;
    const uint8_t* order = s ? hmZigzag : nullptr;
    for (;;) {
        blk->v[order ? order[k] : k] = int16_t(clampCoef(coef));
        last = k;
        if (tk->at >= tk->count) {
            st->errors++;
            break;
        }
        h = tk->peek();
        k += (h >> 10) + 1;
        if (k > 63) {
            if (h == HM_EOB) {
                tk->at++;
                st->eobBlocks++;
            } else {
                st->errors++;
            }
            break;
        }
        tk->at++;
        int v = sext10(h & 0x3FF);
        coef = s ? div8(v * q[k] * s) : v * 2;
    }
    blk->rows = reach.rows[!order][last];
    blk->cols = reach.cols[!order][last];
}

#if defined(__SSE2__)

// The transform is two passes of out[y][x] = (sum over z of in[z][y] x
// scale[z][x] + 0x8000) >> 16, each sum exact in 32 bits. Products are
// taken in pairs of z: `down` holds scale[2k][x] and scale[2k+1][x] for one
// x in every lane, `across` the same pairs for four x side by side.
struct Transform {
    __m128i down[4][8];
    __m128i across[4][2];
};

void transformInit(Transform* t, const int16_t* scale) {
    for (int k = 0; k < 4; k++)
        for (int x = 0; x < 8; x++) {
            uint32_t pair = uint16_t(scale[2 * k * 8 + x]) | uint32_t(uint16_t(scale[(2 * k + 1) * 8 + x])) << 16;
            t->down[k][x] = _mm_set1_epi32(int(pair));
        }
    for (int k = 0; k < 4; k++)
        for (int h = 0; h < 2; h++) {
            alignas(16) int16_t lanes[8];
            for (int i = 0; i < 4; i++) {
                lanes[2 * i] = scale[2 * k * 8 + 4 * h + i];
                lanes[2 * i + 1] = scale[(2 * k + 1) * 8 + 4 * h + i];
            }
            t->across[k][h] = _mm_load_si128((const __m128i*)lanes);
        }
}

inline __m128i round16(__m128i lo, __m128i hi) {
    const __m128i half = _mm_set1_epi32(0x8000);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), 16), _mm_srai_epi32(_mm_add_epi32(hi, half), 16));
}

// Rows and columns past the block's last non-zero coefficient add nothing
// to any sum and are left out.
void hmIdct(Block* blk, const Transform* t) {
    const __m128i* in = (const __m128i*)blk->v;
    const int pairs1 = (blk->rows + 1) / 2, pairs2 = (blk->cols + 1) / 2;
    // First pass, one column x of its result at a time, all y together:
    // mid[x] holds column x of the intermediate block, that is, what the
    // second pass reads as row x.
    __m128i lo[4], hi[4], mid[8];
    for (int k = 0; k < pairs1; k++) {
        lo[k] = _mm_unpacklo_epi16(in[2 * k], in[2 * k + 1]);
        hi[k] = _mm_unpackhi_epi16(in[2 * k], in[2 * k + 1]);
    }
    // Columns 4-7 of the coefficients give rows 4-7 of the result.
    if (blk->cols <= 4) {
        for (int x = 0; x < 8; x++) {
            __m128i a = _mm_madd_epi16(lo[0], t->down[0][x]);
            for (int k = 1; k < pairs1; k++) a = _mm_add_epi32(a, _mm_madd_epi16(lo[k], t->down[k][x]));
            mid[x] = round16(a, _mm_setzero_si128());
        }
    } else {
        for (int x = 0; x < 8; x++) {
            __m128i a = _mm_madd_epi16(lo[0], t->down[0][x]), b = _mm_madd_epi16(hi[0], t->down[0][x]);
            for (int k = 1; k < pairs1; k++) {
                a = _mm_add_epi32(a, _mm_madd_epi16(lo[k], t->down[k][x]));
                b = _mm_add_epi32(b, _mm_madd_epi16(hi[k], t->down[k][x]));
            }
            mid[x] = round16(a, b);
        }
    }
    // Second pass, one row y at a time, x across: only the first `cols`
    // entries of a row of mid can be non-zero.
    __m128i* out = (__m128i*)blk->v;
    for (int y = 0; y < 8; y++) {
        const __m128i r = mid[y];
        __m128i pair = _mm_shuffle_epi32(r, 0x00);
        __m128i a = _mm_madd_epi16(pair, t->across[0][0]), b = _mm_madd_epi16(pair, t->across[0][1]);
        if (pairs2 > 1) {
            pair = _mm_shuffle_epi32(r, 0x55);
            a = _mm_add_epi32(a, _mm_madd_epi16(pair, t->across[1][0]));
            b = _mm_add_epi32(b, _mm_madd_epi16(pair, t->across[1][1]));
        }
        if (pairs2 > 2) {
            pair = _mm_shuffle_epi32(r, 0xAA);
            a = _mm_add_epi32(a, _mm_madd_epi16(pair, t->across[2][0]));
            b = _mm_add_epi32(b, _mm_madd_epi16(pair, t->across[2][1]));
        }
        if (pairs2 > 3) {
            pair = _mm_shuffle_epi32(r, 0xFF);
            a = _mm_add_epi32(a, _mm_madd_epi16(pair, t->across[3][0]));
            b = _mm_add_epi32(b, _mm_madd_epi16(pair, t->across[3][1]));
        }
        out[y] = round16(a, b);
    }
}

// Colours of a macroblock, two rows of pixels for each row of the colour
// blocks: each of R = Y + (Cr x 91881 >> 16), G = Y - (Cb x 22554 + Cr x
// 46802 >> 16) and B = Y + (Cb x 116130 >> 16), plus 128, limited to 0..255.
// The factors are split to fit 16 bits (91881 = 65536 + 26345, 46802 =
// 65536 - 18734, 116130 = 131072 - 14942); a high-half product is the floor
// of the product over 65536, as the shifts are. Within the transform's
// range no sum leaves 16 bits, and the adds saturate regardless.
void putMacroblock(const Block* blk, uint8_t* out, int depth, int width, int x0, int y0) {
    const __m128i* cr = (const __m128i*)blk[0].v;
    const __m128i* cb = (const __m128i*)blk[1].v;
    const __m128i kR = _mm_set1_epi16(26345), kB = _mm_set1_epi16(-14942);
    const __m128i kG = _mm_set1_epi32(int(uint32_t(uint16_t(22554)) | uint32_t(uint16_t(-18734)) << 16));
    const __m128i bias = _mm_set1_epi16(128), zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
    for (int cy = 0; cy < 8; cy++) {
        __m128i r = _mm_add_epi16(cr[cy], _mm_mulhi_epi16(cr[cy], kR));
        __m128i gl = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb[cy], cr[cy]), kG), 16);
        __m128i gh = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb[cy], cr[cy]), kG), 16);
        __m128i g = _mm_add_epi16(cr[cy], _mm_packs_epi32(gl, gh));
        __m128i b = _mm_add_epi16(cb[cy], _mm_add_epi16(cb[cy], _mm_mulhi_epi16(cb[cy], kB)));
        // Each colour term covers two pixels side by side.
        const __m128i rs[2] = {_mm_unpacklo_epi16(r, r), _mm_unpackhi_epi16(r, r)};
        const __m128i gs[2] = {_mm_unpacklo_epi16(g, g), _mm_unpackhi_epi16(g, g)};
        const __m128i bs[2] = {_mm_unpacklo_epi16(b, b), _mm_unpackhi_epi16(b, b)};
        for (int ly = 2 * cy; ly < 2 * cy + 2; ly++) {
            const Block* luma = blk + 2 + (ly >= 8) * 2;
            long row = long(y0 + ly) * width + x0;
            for (int half = 0; half < 2; half++) {
                __m128i l = ((const __m128i*)luma[half].v)[ly & 7];
                auto clamp = [&](__m128i v) {
                    return _mm_min_epi16(_mm_max_epi16(_mm_adds_epi16(v, bias), zero), top);
                };
                __m128i pr = clamp(_mm_adds_epi16(l, rs[half]));
                __m128i pg = clamp(_mm_subs_epi16(l, gs[half]));
                __m128i pb = clamp(_mm_adds_epi16(l, bs[half]));
                if (depth == 15) {
                    __m128i v = _mm_or_si128(_mm_srli_epi16(pb, 3),
                                             _mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(pg, 3), 5),
                                                          _mm_slli_epi16(_mm_srli_epi16(pr, 3), 10)));
                    _mm_storeu_si128((__m128i*)(out + (row + 8 * half) * 2), v);
                } else {
                    alignas(16) int16_t c[3][8];
                    _mm_store_si128((__m128i*)c[0], pr);
                    _mm_store_si128((__m128i*)c[1], pg);
                    _mm_store_si128((__m128i*)c[2], pb);
                    uint8_t* p = out + (row + 8 * half) * 3;
                    for (int i = 0; i < 8; i++, p += 3)
                        p[0] = uint8_t(c[0][i]), p[1] = uint8_t(c[1][i]), p[2] = uint8_t(c[2][i]);
                }
            }
        }
    }
}

#else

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

struct Transform {
    const int16_t* scale;
};

void transformInit(Transform* t, const int16_t* scale) { t->scale = scale; }

void hmIdctPass(const int16_t* in, int16_t* out, const int16_t* scale) {
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            int sum = 0;
            for (int z = 0; z < 8; z++) sum += in[z * 8 + y] * scale[z * 8 + x];
            out[y * 8 + x] = int16_t((sum + 32768) >> 16);
        }
}

void hmIdct(Block* blk, const Transform* t) {
    int16_t tmp[64];
    hmIdctPass(blk->v, tmp, t->scale);
    hmIdctPass(tmp, blk->v, t->scale);
}

void putMacroblock(const Block* blk, uint8_t* out, int depth, int width, int x0, int y0) {
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const int16_t* yb = blk[2 + (y >= 8) * 2 + (x >= 8)].v;
            int c = (y / 2) * 8 + x / 2;
            putPixel(out, depth, long(y0 + y) * width + x0 + x, yb[(y % 8) * 8 + x % 8], blk[1].v[c], blk[0].v[c]);
        }
}

#endif

}  // namespace

int hostMdecDecodeFrame(HostMdec* m, const uint32_t* data, int width, int height, int depth, void* out,
                        HostMdecStats* stats) {
    if (!m || !data || !out || width <= 0 || height <= 0 || width % 16 || height % 16) return -1;
    if (depth == 0) depth = ((data[0] >> 26) & 3) == 2 ? 24 : ((data[0] >> 26) & 3) == 3 ? 15 : -1;
    if (depth != 15 && depth != 24) return -1;
    HostMdecStats local{};
    HostMdecStats* st = stats ? stats : &local;
    *st = HostMdecStats{};
    Tokens tk{(const uint8_t*)(data + 1), int(data[0] & 0xFFFF) * 2};
    st->tokens = tk.count;
    Transform t;
    transformInit(&t, m->scale);
    static const Reach reach;
    int rows = height / 16, mbs = (width / 16) * rows;
    Block blk[6];
    for (int mb = 0; mb < mbs; mb++) {
        for (int b = 0; b < 6; b++) {
            hmBlock(&tk, m->qt[b < 2 ? 1 : 0], &blk[b], st, reach);
            st->blocks++;
            hmIdct(&blk[b], &t);
        }
        putMacroblock(blk, (uint8_t*)out, depth, width, (mb / rows) * 16, (mb % rows) * 16);
    }
    st->macroblocks = mbs;
    st->tokens = tk.at;
    return 0;
}
