// The JPEG decoder: baseline and extended sequential Huffman files into RGB,
// a row of MCUs at a time.
#include "pc/jpeg.h"
#include "pc/jpeg_tables.h"
#include "shared/be_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kJpegFastBits = 9;

struct JpegHuff {
    int defined;
    uint8_t bits[17];
    uint8_t vals[256];
    int mincode[17];
    int maxcode[17];
    int valptr[17];
    // Codes of up to kJpegFastBits bits, looked up by the next kJpegFastBits bits:
    // length in the high byte, symbol in the low one; 0 for longer codes.
    uint16_t fast[1 << kJpegFastBits];
    // For AC tables, coefficients whose code and value bits together fit in
    // kJpegFastBits, by the same look-up: value << 9 | run << 5 | bits used;
    // 0 for the rest (end of block and runs of 16 included).
    int32_t fastAc[1 << kJpegFastBits];
};

struct Comp {
    int id;
    int h, v;
    int tq;
    int td, ta;
    int pw;          // the strip's width: the component's samples across all MCUs
    uint8_t* strip;  // one row of MCUs: pw x 8v samples
};

struct Dec {
    const uint8_t* data;
    size_t len;
    char* err;
    size_t errCap;
    int w, h;
    int nc;
    int hmax, vmax;
    Comp comp[3];
    uint16_t qt[4][64];
    int qdef[4];
    JpegHuff dc[4];
    JpegHuff ac[4];
    int ri;
    int jfif;
    int adobe, adobeTransform;
    int mcux, mcuy;
    int frameSeen;
    int* cols;   // for each output column, the column of each component that covers it
    int16_t* terms;  // the chroma terms of a row: three runs of w + 16
};

// The entropy-coded data reader; bits sit at the top of `buf`. It takes bytes
// until it holds more than 24 bits, so it never looks more than four bytes
// ahead of the decode, which decides what a restart sees.
struct Bits {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t buf;
    int cnt;
    int marker;
    int pad;
};

// Four floats at once; each lane does what the scalar code would, in the same
// order, so the results are the same bits.
typedef float F4 __attribute__((vector_size(16)));

alignas(16) float gCos[8][8];
// gCos[v][y] in all four lanes, for the column pass.
F4 gCosSplat[8][8];
std::once_flag gCosOnce;

void buildCos() {
    const double pi = 3.14159265358979323846;
    for (int u = 0; u < 8; u++)
        for (int x = 0; x < 8; x++)
            gCos[u][x] = float(0.5 * (u ? 1.0 : 1.0 / std::sqrt(2.0)) * std::cos((2 * x + 1) * u * pi / 16));
    for (int v = 0; v < 8; v++)
        for (int y = 0; y < 8; y++) gCosSplat[v][y] = F4{gCos[v][y], gCos[v][y], gCos[v][y], gCos[v][y]};
}

int fail(Dec* d, const char* msg) {
    if (d->err && d->errCap) snprintf(d->err, d->errCap, "%s", msg);
    return -1;
}

size_t failAt(Dec* d, const char* msg) {
    fail(d, msg);
    return 0;
}

// Position just after the next marker at or after `pos` (fill bytes skipped),
// with its code in *code; 0 when no marker is left.
size_t nextMarker(const uint8_t* data, size_t len, size_t pos, int* code) {
    for (; pos + 1 < len; pos++) {
        if (data[pos] != 0xFF) continue;
        uint8_t c = data[pos + 1];
        if (c != 0x00 && c != 0xFF) {
            *code = c;
            return pos + 2;
        }
    }
    *code = 0;
    return 0;
}

// T.81's EXTEND: the low half of a category's range stands for negatives.
inline int extend(unsigned v, int n) { return int(v) < (1 << (n - 1)) ? int(v) - (1 << n) + 1 : int(v); }

int buildHuff(JpegHuff* t, const uint8_t* counts, const uint8_t* vals) {
    int total = 0;
    for (int i = 0; i < 16; i++) total += counts[i];
    if (total > 256) return -1;
    memset(t, 0, sizeof *t);
    memcpy(t->bits + 1, counts, 16);
    memcpy(t->vals, vals, size_t(total));
    int code = 0, k = 0;
    for (int len = 1; len <= 16; len++) {
        int n = counts[len - 1];
        if (code + n > (1 << len)) return -1;
        t->valptr[len] = k;
        t->mincode[len] = code;
        t->maxcode[len] = n ? code + n - 1 : -1;
        for (int i = 0; i < n; i++, k++, code++)
            if (len <= kJpegFastBits) {
                int shift = kJpegFastBits - len;
                for (int f = 0; f < (1 << shift); f++) t->fast[(code << shift) | f] = uint16_t(len << 8 | vals[k]);
            }
        code <<= 1;
    }
    for (int i = 0; i < (1 << kJpegFastBits); i++) {
        int len = t->fast[i] >> 8, sym = t->fast[i] & 0xFF, size = sym & 15;
        if (!len || !size || len + size > kJpegFastBits) continue;
        unsigned v = unsigned(i >> (kJpegFastBits - len - size)) & ((1u << size) - 1);
        t->fastAc[i] = int32_t(uint32_t(extend(v, size)) << 9 | uint32_t(sym >> 4) << 5 | uint32_t(len + size));
    }
    t->defined = 1;
    return 0;
}

void bitsFill(Bits* b) {
    while (b->cnt <= 24) {
        uint8_t c = 0;
        if (b->marker || b->p >= b->end) {
            b->pad += 8;
        } else if (b->p[0] != 0xFF) {
            c = *b->p++;
        } else if (b->p + 1 >= b->end) {
            b->p = b->end;
            b->pad += 8;
        } else if (b->p[1] == 0x00) {
            c = 0xFF;
            b->p += 2;
        } else if (b->p[1] == 0xFF) {
            b->p++;
            continue;
        } else {
            b->marker = b->p[1];
            b->p += 2;
            b->pad += 8;
        }
        b->buf |= uint64_t(c) << (56 - b->cnt);
        b->cnt += 8;
    }
}

inline unsigned getBits(Bits* b, int n) {
    if (b->cnt < n) bitsFill(b);
    unsigned v = unsigned(b->buf >> (64 - n));
    b->buf <<= n;
    b->cnt -= n;
    return v;
}

inline int receiveExtend(Bits* b, int n) { return n ? extend(getBits(b, n), n) : 0; }

inline int huffDecode(Bits* b, const JpegHuff* t) {
    if (b->cnt < 16) bitsFill(b);
    unsigned f = t->fast[b->buf >> (64 - kJpegFastBits)];
    if (f) {
        int len = f >> 8;
        b->buf <<= len;
        b->cnt -= len;
        return f & 0xFF;
    }
    for (int len = kJpegFastBits + 1; len <= 16; len++) {
        int code = int(b->buf >> (64 - len));
        if (code <= t->maxcode[len]) {
            b->buf <<= len;
            b->cnt -= len;
            return t->vals[t->valptr[len] + code - t->mincode[len]];
        }
    }
    return -1;
}

// Padding bits the decode has used up: those still buffered are not counted.
inline int padUsed(const Bits* b) { return b->pad > b->cnt ? b->pad - b->cnt : 0; }

int parseDqt(Dec* d, const uint8_t* s, int n) {
    while (n > 0) {
        int pq = s[0] >> 4, tq = s[0] & 15;
        int need = pq ? 129 : 65;
        if (pq > 1 || tq > 3 || n < need) return fail(d, "bad quantisation table");
        for (int i = 0; i < 64; i++) {
            int v = pq ? beU16(s + 1 + 2 * i) : s[1 + i];
            d->qt[tq][kZigzag[i]] = uint16_t(v ? v : 1);
        }
        d->qdef[tq] = 1;
        s += need;
        n -= need;
    }
    return 0;
}

int parseDht(Dec* d, const uint8_t* s, int n) {
    while (n > 16) {
        int tc = s[0] >> 4, th = s[0] & 15;
        int total = 0;
        for (int i = 0; i < 16; i++) total += s[1 + i];
        if (tc > 1 || th > 3 || total > 256 || n < 17 + total) return fail(d, "bad Huffman table");
        if (buildHuff(tc ? &d->ac[th] : &d->dc[th], s + 1, s + 17) != 0) return fail(d, "bad Huffman table");
        s += 17 + total;
        n -= 17 + total;
    }
    return n ? fail(d, "bad Huffman table") : 0;
}

int parseFrame(Dec* d, int marker, const uint8_t* s, int n) {
    if (d->frameSeen) return fail(d, "more than one frame in the JPEG");
    if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF) return fail(d, "lossless JPEG is not supported");
    if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) return fail(d, "progressive JPEG is not supported");
    if (marker == 0xC5) return fail(d, "unsupported JPEG frame type");
    if (marker == 0xC9 || marker == 0xCD) return fail(d, "arithmetic coded JPEG is not supported");
    if (n <= 5) return fail(d, "bad frame header");
    if (s[0] != 8) return fail(d, "only 8-bit JPEG is supported");
    d->h = beU16(s + 1);
    d->w = beU16(s + 3);
    if (!d->w || !d->h) return fail(d, "bad picture size");
    if (long(d->w) * d->h > 16777216) return fail(d, "picture too large");
    d->nc = s[5];
    if (d->nc != 1 && d->nc != 3) return fail(d, "only grey or three-component JPEG is supported");
    if (n < 6 + 3 * d->nc) return fail(d, "bad frame header");
    d->hmax = d->vmax = 1;
    for (int i = 0; i < d->nc; i++) {
        Comp* c = &d->comp[i];
        const uint8_t* p = s + 6 + 3 * i;
        c->id = p[0];
        c->h = p[1] >> 4;
        c->v = p[1] & 15;
        c->tq = p[2];
        if (c->h < 1 || c->h > 4 || c->v < 1 || c->v > 4 || c->tq > 3) return fail(d, "bad component");
        if (d->nc == 1) c->h = c->v = 1;
        if (c->h > d->hmax) d->hmax = c->h;
        if (c->v > d->vmax) d->vmax = c->v;
    }
    for (int i = 0; i < d->nc; i++)
        if (d->hmax % d->comp[i].h || d->vmax % d->comp[i].v) return fail(d, "unsupported chroma sampling");
    d->frameSeen = 1;
    return 0;
}

int parseSos(Dec* d, const uint8_t* s, int n) {
    if (!d->frameSeen) return fail(d, "scan before the frame header");
    if (n < 1) return fail(d, "bad scan header");
    if (s[0] != d->nc) return fail(d, "scans that split the components are not supported");
    if (n < 4 + 2 * d->nc) return fail(d, "bad scan header");
    for (int i = 0; i < d->nc; i++) {
        const uint8_t* p = s + 1 + 2 * i;
        Comp* c = nullptr;
        for (int k = 0; k < d->nc && !c; k++)
            if (d->comp[k].id == p[0]) c = &d->comp[k];
        if (!c || p[1] >> 4 > 3 || (p[1] & 15) > 3) return fail(d, "bad scan header");
        c->td = p[1] >> 4;
        c->ta = p[1] & 15;
    }
    return 0;
}

// Walks the markers; returns where the scan's coded data begins (or, with
// `headerOnly`, the position after the frame header), or 0 after a message.
size_t parseHeaders(Dec* d, int headerOnly) {
    if (d->len < 4 || d->data[0] != 0xFF || d->data[1] != 0xD8) return failAt(d, "not a JPEG (no SOI)");
    size_t pos = 2;
    for (;;) {
        int m;
        pos = nextMarker(d->data, d->len, pos, &m);
        if (!pos || m == 0xD9) return failAt(d, "no scan in the JPEG");
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
        if (pos + 2 > d->len) return failAt(d, "truncated JPEG");
        int seg = beU16(d->data + pos);
        if (seg < 2 || pos + size_t(seg) > d->len) return failAt(d, "truncated JPEG");
        const uint8_t* s = d->data + pos + 2;
        int n = seg - 2;
        size_t after = pos + size_t(seg);
        int rc = 0;
        if (m == 0xDB) {
            rc = parseDqt(d, s, n);
        } else if (m == 0xC4) {
            rc = parseDht(d, s, n);
        } else if (m == 0xDD) {
            if (n < 2) return failAt(d, "bad restart interval");
            d->ri = beU16(s);
        } else if (m == 0xE0) {
            if (n >= 5 && !memcmp(s, "JFIF", 5)) d->jfif = 1;
        } else if (m == 0xEE) {
            if (n > 11 && !memcmp(s, "Adobe", 5)) {
                d->adobe = 1;
                d->adobeTransform = s[11];
            }
        } else if (m >= 0xC0 && m <= 0xCF && m != 0xC8 && m != 0xCC) {
            rc = parseFrame(d, m, s, n);
            if (rc == 0 && headerOnly) return after;
        } else if (m == 0xDA) {
            return parseSos(d, s, n) == 0 ? after : 0;
        }
        if (rc) return 0;
        pos = after;
    }
}

void defaultTables(Dec* d) {
    if (!d->dc[0].defined) buildHuff(&d->dc[0], kDcLumBits, kDcVals);
    if (!d->dc[1].defined) buildHuff(&d->dc[1], kDcChrBits, kDcVals);
    if (!d->ac[0].defined) buildHuff(&d->ac[0], kAcLumBits, kAcLumVals);
    if (!d->ac[1].defined) buildHuff(&d->ac[1], kAcChrBits, kAcChrVals);
}

// floor(v) clamped to 0-255; truncation is the floor for what is left.
inline uint8_t floorByte(float v) { return uint8_t(v < 0 ? 0 : v >= 255 ? 255 : int(v)); }

inline F4 loadF4(const float* p) {
    F4 v;
    memcpy(&v, p, sizeof v);
    return v;
}

// floor(v) clamped to 0-255 for eight values at once, a and b: within the
// range, truncation is the floor.
inline void storeBytes(F4 a, F4 b, uint8_t* out) {
    const F4 lo = {0, 0, 0, 0}, hi = {255, 255, 255, 255};
    a = a < lo ? lo : a;
    a = a > hi ? hi : a;
    b = b < lo ? lo : b;
    b = b > hi ? hi : b;
#if defined(__SSE2__)
    __m128i n = _mm_packs_epi32(_mm_cvttps_epi32(__m128(a)), _mm_cvttps_epi32(__m128(b)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(n, n));
#else
    typedef int I4 __attribute__((vector_size(16)));
    I4 na = __builtin_convertvector(a, I4), nb = __builtin_convertvector(b, I4);
    for (int i = 0; i < 4; i++) {
        out[i] = uint8_t(na[i]);
        out[i + 4] = uint8_t(nb[i]);
    }
#endif
}

// Rows first, then columns. `set` marks the coefficients that may be non-zero
// (the DC one always); the others add nothing, so they and rows left all zero
// are passed over and the sums keep their order. A sum starts from its first
// product rather than from 0 + it, which is the same number unless both are
// zero, and a zero's sign is lost in the bias.
void idctBlock(const float coef[64], uint64_t set, uint8_t* out, int stride) {
    F4 rows[8][2];
    int live[8], nLive = 0;
    for (int y = 0; y < 8; y++) {
        unsigned bits = unsigned(set >> (8 * y)) & 0xFF;
        if (!bits) continue;
        int u = __builtin_ctz(bits);
        float c = coef[y * 8 + u];
        F4 lo = c * loadF4(gCos[u]), hi = c * loadF4(gCos[u] + 4);
        for (bits &= bits - 1; bits; bits &= bits - 1) {
            u = __builtin_ctz(bits);
            c = coef[y * 8 + u];
            lo += c * loadF4(gCos[u]);
            hi += c * loadF4(gCos[u] + 4);
        }
        rows[y][0] = lo;
        rows[y][1] = hi;
        live[nLive++] = y;
    }
    // Row 0 is always live, and its cosine is the same for every y.
    const F4 bias = {128.5f, 128.5f, 128.5f, 128.5f};
    const F4 lo0 = gCosSplat[0][0] * rows[0][0], hi0 = gCosSplat[0][0] * rows[0][1];
    if (nLive == 1) {
        storeBytes(lo0 + bias, hi0 + bias, out);
        for (int y = 1; y < 8; y++) memcpy(out + y * stride, out, 8);
        return;
    }
    for (int y = 0; y < 8; y++) {
        F4 lo = lo0, hi = hi0;
        for (int i = 1; i < nLive; i++) {
            int v = live[i];
            lo += gCosSplat[v][y] * rows[v][0];
            hi += gCosSplat[v][y] * rows[v][1];
        }
        storeBytes(lo + bias, hi + bias, out + y * stride);
    }
}

// `coef` is all zeros on entry and is left so.
int decodeBlock(Dec* d, Bits* b, Comp* c, int64_t* pred, float* coef, uint8_t* out) {
    const uint16_t* q = d->qt[c->tq];
    int cat = huffDecode(b, &d->dc[c->td]);
    if (cat < 0 || cat > 11) return fail(d, "damaged picture data");
    *pred += receiveExtend(b, cat);
    float dc = float(*pred * q[0]);
    coef[0] = dc;
    uint64_t set = 1;
    int any = 0, rc = 0;
    const JpegHuff* ac = &d->ac[c->ta];
    for (int k = 1; k < 64;) {
        if (b->cnt < 16) bitsFill(b);
        int32_t f = ac->fastAc[b->buf >> (64 - kJpegFastBits)];
        if (f) {
            int used = f & 31;
            b->buf <<= used;
            b->cnt -= used;
            k += (f >> 5) & 15;
            if (k > 63) {
                rc = fail(d, "damaged picture data");
                break;
            }
            int z = kZigzag[k];
            int v = f >> 9;
            coef[z] = float(int64_t(v) * q[z]);
            set |= uint64_t(1) << z;
            any |= v;
            k++;
            continue;
        }
        int sym = huffDecode(b, ac);
        if (sym < 0) {
            rc = fail(d, "damaged picture data");
            break;
        }
        if (sym == 0x00) break;
        if (sym == 0xF0) {
            k += 16;
            continue;
        }
        k += sym >> 4;
        if (k > 63) {
            rc = fail(d, "damaged picture data");
            break;
        }
        int z = kZigzag[k];
        int v = receiveExtend(b, sym & 15);
        coef[z] = float(int64_t(v) * q[z]);
        set |= uint64_t(1) << z;
        any |= v;
        k++;
    }
    if (rc == 0 && padUsed(b) > 64) rc = fail(d, "damaged picture data");
    if (rc == 0 && !any) {
        uint8_t v = floorByte(dc / 8 + 128.5f);
        for (int y = 0; y < 8; y++) memset(out + y * c->pw, v, 8);
    } else if (rc == 0) {
        idctBlock(coef, set, out, c->pw);
    }
    for (; set; set &= set - 1) coef[__builtin_ctzll(set)] = 0;
    return rc;
}

// Between restart intervals: skip to just after the RST marker.
int restart(Dec* d, Bits* b) {
    int m = b->marker;
    size_t pos = size_t(b->p - d->data);
    b->buf = 0;
    b->cnt = 0;
    b->pad = 0;
    b->marker = 0;
    if (m) {
        if (m < 0xD0 || m > 0xD7) return fail(d, "damaged picture data (restart marker missing)");
        return 0;
    }
    for (int i = 0; i < 64; i++) {
        pos = nextMarker(d->data, d->len, pos, &m);
        if (!pos) break;
        if (m >= 0xD0 && m <= 0xD7) {
            b->p = d->data + pos;
            return 0;
        }
        if (m == 0xD9) return fail(d, "damaged picture data (ends early)");
    }
    return fail(d, "damaged picture data (restart marker missing)");
}

void stripToRgb(const Dec* d, int y0, uint8_t* rgb);

// A row of MCUs at a time: decoded into the strips, then converted into its
// rows of the picture, so the working memory stays small and warm.
int decodeScan(Dec* d, size_t start, uint8_t* rgb) {
    Bits b = {d->data + start, d->data + d->len, 0, 0, 0, 0};
    int64_t pred[3] = {0, 0, 0};
    float coef[64] = {};
    long total = long(d->mcux) * d->mcuy, done = 0;
    for (int j = 0; j < d->mcuy; j++) {
        for (int k = 0; k < d->mcux; k++) {
            for (int ci = 0; ci < d->nc; ci++) {
                Comp* c = &d->comp[ci];
                for (int m = 0; m < c->v; m++)
                    for (int n = 0; n < c->h; n++) {
                        uint8_t* out = c->strip + size_t(m * 8) * size_t(c->pw) + size_t((c->h * k + n) * 8);
                        if (decodeBlock(d, &b, c, &pred[ci], coef, out) != 0) return -1;
                    }
            }
            done++;
            if (d->ri && done % d->ri == 0 && done < total) {
                if (restart(d, &b) != 0) return -1;
                pred[0] = pred[1] = pred[2] = 0;
            }
        }
        stripToRgb(d, j * 8 * d->vmax, rgb);
    }
    return 0;
}

bool samplesAreRgb(const Dec* d) {
    if (d->adobe) return d->adobeTransform == 0;
    return !d->jfif && d->comp[0].id == 'R' && d->comp[1].id == 'G' && d->comp[2].id == 'B';
}

// Row y of the picture in component ci's strip, whose first row is picture row y0.
const uint8_t* stripRow(const Dec* d, int ci, int y0, int y) {
    const Comp* c = &d->comp[ci];
    return c->strip + size_t((y - y0) * c->v / d->vmax) * size_t(c->pw);
}

void greyRows(const Dec* d, int y0, int y1, uint8_t* rgb) {
    size_t w = size_t(d->w);
    for (int y = y0; y < y1; y++) {
        const uint8_t* s = stripRow(d, 0, y0, y);
        uint8_t* o = rgb + size_t(y) * w * 3;
        for (size_t x = 0; x < w; x++) o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = s[x];
    }
}

void rgbRows(const Dec* d, int y0, int y1, uint8_t* rgb) {
    size_t w = size_t(d->w);
    const int* cols = d->cols;
    for (int y = y0; y < y1; y++) {
        const uint8_t *r = stripRow(d, 0, y0, y), *g = stripRow(d, 1, y0, y), *b = stripRow(d, 2, y0, y);
        uint8_t* o = rgb + size_t(y) * w * 3;
        for (size_t x = 0; x < w; x++) {
            o[3 * x] = r[cols[x]];
            o[3 * x + 1] = g[cols[w + x]];
            o[3 * x + 2] = b[cols[2 * w + x]];
        }
    }
}

// 0-255 for any sum of a sample and a chroma term (-512 to 767).
struct ClampTable {
    uint8_t v[1280];
    constexpr ClampTable() : v() {
        for (int i = 0; i < 1280; i++) v[i] = uint8_t(i < 512 ? 0 : i > 767 ? 255 : i - 512);
    }
};
constexpr ClampTable kClamp;

inline void chromaTerm(int cb, int cr, int16_t* r, int16_t* g, int16_t* b) {
    cb -= 128;
    cr -= 128;
    *r = int16_t((91881 * cr + 32768) >> 16);
    *g = int16_t(-((22554 * cb + 46802 * cr + 32768) >> 16));
    *b = int16_t((116130 * cb + 32768) >> 16);
}

// The red, green and blue terms of the conversion for n chroma samples; they
// depend only on the chroma, so they are worked out once per chroma row and
// then added to each luminance sample. The rows are read in eights: a strip's
// rows are whole blocks wide.
void chromaTerms(const uint8_t* bs, const uint8_t* rs, int n, int16_t* rX, int16_t* gX, int16_t* bX) {
    int x = 0;
#if defined(__SSE2__)
    // Each term in 32 bits as (k x c + 32768) >> 16, with k split into a
    // multiple of 65536, taken out of the shift, and a part madd can hold.
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), half = _mm_set1_epi32(32768);
    const __m128i two = _mm_set1_epi16(2), rK = _mm_set1_epi32(16384 << 16 | 26345),
                  bK = _mm_set1_epi32(16384 << 16 | uint16_t(-14942)),
                  gK = _mm_set1_epi32(int(uint32_t(uint16_t(-18734)) << 16 | 22554));
    for (; x < n; x += 8) {
        __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bs + x)), zero), c128);
        __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rs + x)), zero), c128);
        // 91881 = 65536 + 26345; the +32768 is 2 x 16384.
        __m128i r = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cr, two), rK), 16),
                                    _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cr, two), rK), 16));
        // 116130 = 2 x 65536 - 14942.
        __m128i b = _mm_packs_epi32(_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, two), bK), 16),
                                    _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, two), bK), 16));
        // 46802 = 65536 - 18734.
        __m128i g = _mm_packs_epi32(
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), gK), half), 16),
            _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), gK), half), 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rX + x), _mm_add_epi16(r, cr));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bX + x), _mm_add_epi16(b, _mm_add_epi16(cb, cb)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(gX + x), _mm_sub_epi16(zero, _mm_add_epi16(g, cr)));
    }
#endif
    for (; x < n; x++) chromaTerm(bs[x], rs[x], rX + x, gX + x, bX + x);
}

// Rows whose luminance is at full resolution and whose chroma is at full or
// half width (kHalf): chroma sample x >> kHalf covers column x.
template <int kHalf>
void yccRowsFast(const Dec* d, int y0, int y1, uint8_t* rgb) {
    int w = d->w, cw = (w + kHalf) >> kHalf;
    int16_t *rX = d->terms, *gX = rX + (w + 16), *bX = gX + (w + 16);
    const uint8_t* clamp = kClamp.v + 512;
    const uint8_t *lastB = nullptr, *lastR = nullptr;
    for (int y = y0; y < y1; y++) {
        const uint8_t *ys = stripRow(d, 0, y0, y), *bs = stripRow(d, 1, y0, y), *rs = stripRow(d, 2, y0, y);
        if (bs != lastB || rs != lastR) chromaTerms(bs, rs, cw, rX, gX, bX);
        lastB = bs;
        lastR = rs;
        uint8_t* o = rgb + size_t(y) * size_t(w) * 3;
        int x = 0;
#if defined(__SSE2__)
        // Eight pixels at a time, each pair stored as eight bytes six apart;
        // the last two land on the next pixel, so the row's last pixels,
        // whose stores may reach past the picture, are left to the loop below.
        const __m128i zero = _mm_setzero_si128(), low3 = _mm_set1_epi64x(0xFFFFFF),
                      next3 = _mm_set1_epi64x(0xFFFFFF000000);
        for (; x + 8 < w; x += 8) {
            __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + x)), zero);
            __m128i tr, tg, tb;
            if (kHalf) {
                tr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rX + x / 2));
                tg = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gX + x / 2));
                tb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bX + x / 2));
                tr = _mm_unpacklo_epi16(tr, tr);
                tg = _mm_unpacklo_epi16(tg, tg);
                tb = _mm_unpacklo_epi16(tb, tb);
            } else {
                tr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rX + x));
                tg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gX + x));
                tb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bX + x));
            }
            __m128i r = _mm_packus_epi16(_mm_add_epi16(a, tr), zero);
            __m128i g = _mm_packus_epi16(_mm_add_epi16(a, tg), zero);
            __m128i b = _mm_packus_epi16(_mm_add_epi16(a, tb), zero);
            // Pixels as R G B 0 in 32 bits, then pairs closed up to six
            // bytes in each 64 bits, stored eight bytes at a time.
            __m128i rg = _mm_unpacklo_epi8(r, g), b0 = _mm_unpacklo_epi8(b, zero);
            __m128i p0 = _mm_unpacklo_epi16(rg, b0), p1 = _mm_unpackhi_epi16(rg, b0);
            p0 = _mm_or_si128(_mm_and_si128(p0, low3), _mm_and_si128(_mm_srli_epi64(p0, 8), next3));
            p1 = _mm_or_si128(_mm_and_si128(p1, low3), _mm_and_si128(_mm_srli_epi64(p1, 8), next3));
            uint8_t* at = o + 3 * x;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), p0);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 6), _mm_unpackhi_epi64(p0, p0));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 12), p1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 18), _mm_unpackhi_epi64(p1, p1));
        }
#endif
        for (; x < w; x++) {
            int a = ys[x], c = x >> kHalf;
            o[3 * x] = clamp[a + rX[c]];
            o[3 * x + 1] = clamp[a + gX[c]];
            o[3 * x + 2] = clamp[a + bX[c]];
        }
    }
}

// Any other sampling: each column's chroma found through the column map.
void yccRows(const Dec* d, int y0, int y1, uint8_t* rgb) {
    size_t w = size_t(d->w);
    int16_t *rX = d->terms, *gX = rX + (w + 16), *bX = gX + (w + 16);
    const int *c0 = d->cols, *c1 = d->cols + w, *c2 = d->cols + 2 * w;
    const uint8_t* clamp = kClamp.v + 512;
    const uint8_t *lastB = nullptr, *lastR = nullptr;
    for (int y = y0; y < y1; y++) {
        const uint8_t *ys = stripRow(d, 0, y0, y), *bs = stripRow(d, 1, y0, y), *rs = stripRow(d, 2, y0, y);
        if (bs != lastB || rs != lastR)
            for (size_t x = 0; x < w; x++) chromaTerm(bs[c1[x]], rs[c2[x]], rX + x, gX + x, bX + x);
        lastB = bs;
        lastR = rs;
        uint8_t* o = rgb + size_t(y) * w * 3;
        for (size_t x = 0; x < w; x++) {
            int a = ys[c0[x]];
            o[3 * x] = clamp[a + rX[x]];
            o[3 * x + 1] = clamp[a + gX[x]];
            o[3 * x + 2] = clamp[a + bX[x]];
        }
    }
}

// The picture rows of the strip that begins at row y0.
void stripToRgb(const Dec* d, int y0, uint8_t* rgb) {
    int y1 = y0 + 8 * d->vmax < d->h ? y0 + 8 * d->vmax : d->h;
    if (d->nc == 1)
        greyRows(d, y0, y1, rgb);
    else if (samplesAreRgb(d))
        rgbRows(d, y0, y1, rgb);
    else if (d->comp[0].h != d->hmax || d->comp[0].v != d->vmax || d->comp[1].h != d->comp[2].h)
        yccRows(d, y0, y1, rgb);
    else if (d->comp[1].h == d->hmax)
        yccRowsFast<0>(d, y0, y1, rgb);
    else if (2 * d->comp[1].h == d->hmax)
        yccRowsFast<1>(d, y0, y1, rgb);
    else
        yccRows(d, y0, y1, rgb);
}

// The strips, the column map and the chroma terms, in one block.
int allocWork(Dec* d) {
    size_t w = size_t(d->w), strips = 0;
    for (int i = 0; i < d->nc; i++) strips += size_t(d->comp[i].pw) * size_t(8 * d->comp[i].v);
    size_t colBytes = w * 3 * sizeof(int), termBytes = (w + 16) * 3 * sizeof(int16_t);
    uint8_t* block = static_cast<uint8_t*>(malloc(colBytes + termBytes + strips));
    if (!block) return fail(d, "out of memory");
    d->cols = reinterpret_cast<int*>(block);
    d->terms = reinterpret_cast<int16_t*>(block + colBytes);
    uint8_t* s = block + colBytes + termBytes;
    for (int i = 0; i < d->nc; i++) {
        d->comp[i].strip = s;
        s += size_t(d->comp[i].pw) * size_t(8 * d->comp[i].v);
    }
    if (d->nc == 3)
        for (int ci = 0; ci < 3; ci++)
            for (size_t x = 0; x < w; x++) d->cols[ci * w + x] = int(x) * d->comp[ci].h / d->hmax;
    return 0;
}

int decodeAll(Dec* d, uint8_t** rgb) {
    size_t start = parseHeaders(d, 0);
    if (!start) return -1;
    d->mcux = (d->w + 8 * d->hmax - 1) / (8 * d->hmax);
    d->mcuy = (d->h + 8 * d->vmax - 1) / (8 * d->vmax);
    defaultTables(d);
    for (int i = 0; i < d->nc; i++) {
        Comp* c = &d->comp[i];
        if (!d->qdef[c->tq]) return fail(d, "a quantisation table is missing");
        if (!d->dc[c->td].defined || !d->ac[c->ta].defined) return fail(d, "a Huffman table is missing");
        c->pw = d->mcux * c->h * 8;
    }
    *rgb = static_cast<uint8_t*>(malloc(size_t(d->w) * size_t(d->h) * 3));
    if (!*rgb || allocWork(d) != 0) return fail(d, "out of memory");
    std::call_once(gCosOnce, buildCos);
    return decodeScan(d, start, *rgb);
}

// A zeroed decode record for `data`, or null after "no data" or "out of memory".
Dec* newDec(const uint8_t* data, size_t len, char* err, size_t errCap) {
    Dec probe = {};
    probe.err = err;
    probe.errCap = errCap;
    if (!data) {
        fail(&probe, "no data");
        return nullptr;
    }
    Dec* d = static_cast<Dec*>(calloc(1, sizeof(Dec)));
    if (!d) {
        fail(&probe, "out of memory");
        return nullptr;
    }
    d->data = data;
    d->len = len;
    d->err = err;
    d->errCap = errCap;
    return d;
}

}  // namespace

int jpegDecodeRgb24(const uint8_t* data, size_t len, uint8_t** rgb, int* w, int* h, char* err, size_t errCap) {
    if (err && errCap) err[0] = 0;
    if (!rgb) return -1;
    *rgb = nullptr;
    Dec* d = newDec(data, len, err, errCap);
    if (!d) return -1;
    int rc = decodeAll(d, rgb);
    free(d->cols);
    if (rc == 0) {
        if (w) *w = d->w;
        if (h) *h = d->h;
    } else {
        free(*rgb);
        *rgb = nullptr;
    }
    free(d);
    return rc;
}

int jpegReadInfo(const uint8_t* data, size_t len, int* w, int* h, int* components, char* err, size_t errCap) {
    if (err && errCap) err[0] = 0;
    Dec* d = newDec(data, len, err, errCap);
    if (!d) return -1;
    int rc = parseHeaders(d, 1) ? 0 : -1;
    if (rc == 0) {
        if (w) *w = d->w;
        if (h) *h = d->h;
        if (components) *components = d->nc;
    }
    free(d);
    return rc;
}
