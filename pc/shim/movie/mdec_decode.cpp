// The frame decoder's second stage: run-level halfwords dequantised into 8x8
// blocks, inverse-transformed and turned into RGB pixels, macroblocks taken
// column by column.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/mdec.h"
#include "shared/le_bytes.h"

namespace {

struct Tokens {
    const uint8_t* p;
    int count, at = 0;
};

// Out of range only in damaged data: the common case takes one compare.
int clampCoef(int v) {
    if (__builtin_expect(unsigned(v + 1024) > 2047u, 0)) return v < 0 ? -1024 : 1023;
    return v;
}
// The level in a halfword's low 10 bits.
int sext10(uint32_t h) { return int32_t(h << 22) >> 22; }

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
    uint8_t plainOrder[64];
    Reach() {
        for (int k = 0; k < 64; k++) plainOrder[k] = uint8_t(k);
        for (int plain = 0; plain < 2; plain++)
            for (int k = 0, r = 0, c = 0; k < 64; k++) {
                int at = plain ? k : hmZigzag[k];
                r = (at >> 3) + 1 > r ? (at >> 3) + 1 : r;
                c = (at & 7) + 1 > c ? (at & 7) + 1 : c;
                rows[plain][k] = uint8_t(r), cols[plain][k] = uint8_t(c);
            }
    }
};

// The factor of each position in the block for one quantiser table and
// scale, made again only when the scale changes (at most 255 x 63, so 16
// bits hold it). A scale of 0 leaves the coefficients in plain order,
// doubled (16 v over 8 is exactly 2 v).
struct Dequant {
    const uint8_t* q;
    int scale = -1;
    alignas(16) int16_t mul[64];
    void set(int s) {
        scale = s;
        for (int k = 0; k < 64; k++) mul[s ? hmZigzag[k] : k] = int16_t(s ? q[k] * s : 16);
    }
};

#if defined(__SSE2__)
// Stores of whole lines: a string store would take longer to start than
// the block takes to clear.
void hmClear(int16_t* v) {
    for (int r = 0; r < 8; r++) _mm_store_si128((__m128i*)v + r, _mm_setzero_si128());
}

// The levels in a block's first `rows` rows times their factors, over 8
// rounded half away from zero (for a negative x, (x + 3) / 8 rounded down)
// and clamped to 11 bits. Every product is exact in 32 bits.
void hmDequant(int16_t* v, const int16_t* mul, int rows) {
    const __m128i four = _mm_set1_epi32(4), low = _mm_set1_epi16(-1024), high = _mm_set1_epi16(1023);
    auto div8 = [&](__m128i x) {
        return _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(x, four), _mm_srai_epi32(x, 31)), 3);
    };
    for (int r = 0; r < rows; r++) {
        const __m128i a = _mm_load_si128((const __m128i*)v + r), m = _mm_load_si128((const __m128i*)mul + r);
        const __m128i lo = _mm_mullo_epi16(a, m), hi = _mm_mulhi_epi16(a, m);
        // Values past 16 bits saturate, and are clamped all the same.
        __m128i c = _mm_packs_epi32(div8(_mm_unpacklo_epi16(lo, hi)), div8(_mm_unpackhi_epi16(lo, hi)));
        _mm_store_si128((__m128i*)v + r, _mm_min_epi16(_mm_max_epi16(c, low), high));
    }
}
#else
void hmClear(int16_t* v) { memset(v, 0, 64 * sizeof *v); }

void hmDequant(int16_t* v, const int16_t* mul, int rows) {
    for (int i = 0; i < rows * 8; i++) {
        int x = v[i] * mul[i];
        v[i] = int16_t(clampCoef((x + 4 + (x >> 31)) >> 3));
    }
}
#endif

// The levels are placed first and dequantised together after; the first
// coefficient has its own factor. Coefficients are stored through locals:
// the build lets any store alias, so fields read after a store to the block
// would be read again each time.
void hmBlock(Tokens* tk, Dequant* dq, Block* blk, HostMdecStats* st, const Reach& reach) {
    int16_t* v = blk->v;
    hmClear(v);
    blk->rows = blk->cols = 1;
    const uint8_t* p = tk->p;
    const int count = tk->count;
    int at = tk->at;
    while (at < count && leU16(p + 2 * at) == HM_EOB) at++;
    if (at >= count) {
        tk->at = at;
        st->errors++;
        return;
    }
    int h = leU16(p + 2 * at++);
    int s = h >> 10;
    if (s != dq->scale) dq->set(s);
    const int dc = s ? sext10(h) * dq->q[0] : sext10(h) * 2;
    const uint8_t* order = s ? hmZigzag : reach.plainOrder;
    // k is the position last filled: a halfword whose run passes 63 is left
    // for the next block.
    const uint8_t* hp = p + 2 * at;
    const uint8_t* const hend = p + 2 * count;
    long k = 0;
    for (;;) {
        if (hp == hend) {
            st->errors++;
            break;
        }
        const uint32_t hw = leU16(hp);
        const long next = k + long(hw >> 10) + 1;
        if (next > 63) {
            if (hw == HM_EOB) {
                hp += 2;
                st->eobBlocks++;
            } else {
                st->errors++;
            }
            break;
        }
        hp += 2;
        k = next;
        v[order[k]] = int16_t(sext10(hw));
    }
    tk->at = int((hp - p) / 2);
    blk->rows = reach.rows[!s][k];
    blk->cols = reach.cols[!s][k];
    hmDequant(v, dq->mul, blk->rows);
    v[0] = int16_t(clampCoef(dc));
}

#if defined(__SSE2__)

// The transform is two passes of out[y][x] = (sum over z of in[z][y] x
// scale[z][x] + 0x8000) >> 16, each sum exact in 32 bits. Products are
// taken in pairs of z: `down` holds scale[2k][x] and scale[2k+1][x] for one
// x in every lane, `across` the same pairs for four x side by side.
// For a block with coefficients in most rows, the first pass takes the
// rows in pairs two apart instead: as scale[z][7 - x] is scale[z][x] for
// an even z and -scale[z][x] for an odd one, the sums for x and 7 - x are
// the even rows' terms plus and minus the odd rows', the same sums exactly.
// `split` holds the pairs of rows (z, z + 2) from kMdecSplitRow for x of 0-3.
const int kMdecSplitRow[4] = {0, 4, 1, 5};

struct Transform {
    __m128i down[4][8];
    __m128i across[4][2];
    __m128i split[4][4];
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
    for (int j = 0; j < 4; j++)
        for (int x = 0; x < 4; x++) {
            int z = kMdecSplitRow[j];
            uint32_t pair = uint16_t(scale[z * 8 + x]) | uint32_t(uint16_t(scale[(z + 2) * 8 + x])) << 16;
            t->split[j][x] = _mm_set1_epi32(int(pair));
        }
}

inline __m128i round16(__m128i lo, __m128i hi) {
    const __m128i half = _mm_set1_epi32(0x8000);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, half), 16), _mm_srai_epi32(_mm_add_epi32(hi, half), 16));
}

// First pass of a block with coefficients in rows past 5 and columns past
// 4, by the even and odd rows: mid[x] holds column x of the intermediate
// block, that is, what the second pass reads as row x.
void hmIdctSplitPass(const __m128i* in, const Transform* t, __m128i* mid) {
    __m128i lo[4], hi[4];
    for (int j = 0; j < 4; j++) {
        lo[j] = _mm_unpacklo_epi16(in[kMdecSplitRow[j]], in[kMdecSplitRow[j] + 2]);
        hi[j] = _mm_unpackhi_epi16(in[kMdecSplitRow[j]], in[kMdecSplitRow[j] + 2]);
    }
    for (int x = 0; x < 4; x++) {
        const __m128i e = t->split[0][x], e2 = t->split[1][x], o = t->split[2][x], o2 = t->split[3][x];
        __m128i el = _mm_add_epi32(_mm_madd_epi16(lo[0], e), _mm_madd_epi16(lo[1], e2));
        __m128i ol = _mm_add_epi32(_mm_madd_epi16(lo[2], o), _mm_madd_epi16(lo[3], o2));
        __m128i eh = _mm_add_epi32(_mm_madd_epi16(hi[0], e), _mm_madd_epi16(hi[1], e2));
        __m128i oh = _mm_add_epi32(_mm_madd_epi16(hi[2], o), _mm_madd_epi16(hi[3], o2));
        mid[x] = round16(_mm_add_epi32(el, ol), _mm_add_epi32(eh, oh));
        mid[7 - x] = round16(_mm_sub_epi32(el, ol), _mm_sub_epi32(eh, oh));
    }
}

// First pass of any block, by neighbouring rows, leaving out the rows and
// columns past the block's last non-zero coefficient, which add nothing to
// any sum.
void hmIdctPairPass(const Block* blk, const Transform* t, __m128i* mid) {
    const __m128i* in = (const __m128i*)blk->v;
    const int pairs1 = (blk->rows + 1) / 2;
    __m128i lo[4], hi[4];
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
}

void hmIdct(Block* blk, const Transform* t) {
    __m128i mid[8];
    if (blk->rows > 5 && blk->cols > 4)
        hmIdctSplitPass((const __m128i*)blk->v, t, mid);
    else
        hmIdctPairPass(blk, t, mid);
    const int pairs2 = (blk->cols + 1) / 2;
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
    Dequant dq[2];
    dq[0].q = m->qt[0];
    dq[1].q = m->qt[1];
    for (int mb = 0; mb < mbs; mb++) {
        for (int b = 0; b < 6; b++) {
            hmBlock(&tk, &dq[b < 2], &blk[b], st, reach);
            st->blocks++;
            hmIdct(&blk[b], &t);
        }
        putMacroblock(blk, (uint8_t*)out, depth, width, (mb / rows) * 16, (mb % rows) * 16);
    }
    st->macroblocks = mbs;
    st->tokens = tk.at;
    return 0;
}
