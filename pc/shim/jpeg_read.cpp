/*
 * Decodes Huffman-coded 8-bit JPEG data, grey or three-component, into packed RGB rows. The entry
 * points make a zeroed Dec, and parseHeaders walks the markers to fill its tables and frame
 * fields. For a full decode, decodeAll then allocates the output and a plane per component,
 * decodeScan fills the planes block by block from the bit reader, and toRgb scales them up and
 * converts the colours. A failure writes a message to the caller's buffer and travels up as -1 or
 * 0, and the entry points free what was allocated. The cosine tables are shared between threads
 * and built once.
 */
#include "pc/jpeg.h"
#include "pc/jpeg_tables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kFastBits = 9;

// Canonical Huffman table. For codes too long for the fast lookup, valptr, mincode and maxcode,
// indexed by code length, turn a code into a position in vals; maxcode is -1 for a length without
// codes.
struct Huff {
    int defined;
    uint8_t bits[17];
    uint8_t vals[256];
    int mincode[17];
    int maxcode[17];
    int valptr[17];
    // Codes of up to kFastBits bits, looked up by the next kFastBits bits:
    // length in the high byte, symbol in the low one; 0 for longer codes.
    uint16_t fast[1 << kFastBits];
};

// h and v are sampling factors; tq, td and ta pick among the four tables of each type in Dec. pw
// and ph are rounded up to whole MCUs, so rows are pw apart, not the picture's width.
struct Comp {
    int id;
    int h, v;
    int tq;
    int td, ta;
    int pw, ph;
    uint8_t* plane;
};

// data and err belong to the caller. ri counts the MCUs between restart markers, 0 for none. The
// code relies on the record starting zeroed: planes null, tables undefined.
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
    Huff dc[4];
    Huff ac[4];
    int ri;
    int jfif;
    int adobe, adobeTransform;
    int mcux, mcuy;
    int frameSeen;
};

// The entropy-coded data reader; bits sit at the top of `buf`. It takes bytes
// until it holds more than 24 bits, so it never looks more than four bytes
// ahead of the decode, which decides what a restart sees.
struct Bits {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t buf;
    int cnt;
    // Code of the marker that stopped the reader, or 0. Once set, the reader supplies zero bits
    // until restart() clears it.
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

// The factor 0.5, and 1/sqrt(2) more for u = 0, applies in both passes, so a lone DC coefficient
// comes out divided by 8. The flat-block shortcut in decodeBlock counts on the same scale.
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

int be16(const uint8_t* p) { return p[0] << 8 | p[1]; }

// Position just after the next marker at or after `pos` (fill bytes skipped),
// with its code in *code; 0 when no marker is left.
size_t nextMarker(const uint8_t* data, size_t len, size_t pos, int* code) {
    for (; pos + 1 < len; pos++) {
        if (data[pos] != 0xFF) continue;
        uint8_t c = data[pos + 1];
        // FF 00 is a data byte and FF FF is fill; stepping on by one lets the second FF pair with
        // the byte after it.
        if (c != 0x00 && c != 0xFF) {
            *code = c;
            return pos + 2;
        }
    }
    *code = 0;
    return 0;
}

// Codes are handed out in order within a length and doubled when the length grows. Two codes of
// length 2 are 00 and 01; the next free one, 2, becomes 4 (100) at length 3. vals must hold as
// many bytes as counts add up to.
int buildHuff(Huff* t, const uint8_t* counts, const uint8_t* vals) {
    int total = 0;
    for (int i = 0; i < 16; i++) total += counts[i];
    if (total > 256) return -1;
    memset(t, 0, sizeof *t);
    memcpy(t->bits + 1, counts, 16);
    memcpy(t->vals, vals, size_t(total));
    int code = 0, k = 0;
    for (int len = 1; len <= 16; len++) {
        int n = counts[len - 1];
        // More codes than the length has room for; without this test the fast index could run past
        // the table.
        if (code + n > (1 << len)) return -1;
        t->valptr[len] = k;
        t->mincode[len] = code;
        t->maxcode[len] = n ? code + n - 1 : -1;
        for (int i = 0; i < n; i++, k++, code++)
            if (len <= kFastBits) {
                int shift = kFastBits - len;
                // Fills each slot whose leading bits are the code: code 1 of length 2 has shift 7
                // and takes slots 128 to 255.
                for (int f = 0; f < (1 << shift); f++) t->fast[(code << shift) | f] = uint16_t(len << 8 | vals[k]);
            }
        code <<= 1;
    }
    t->defined = 1;
    return 0;
}

void bitsFill(Bits* b) {
    while (b->cnt <= 24) {
        uint8_t c = 0;
        // Past a marker or the end of the data, zero bytes are supplied and counted in pad, so the
        // last block can be finished; padUsed tells how many of those bits were needed.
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
            // p is left just after the marker, where restart() resumes reading.
            b->marker = b->p[1];
            b->p += 2;
            b->pad += 8;
        }
        b->buf |= uint64_t(c) << (56 - b->cnt);
        b->cnt += 8;
    }
}

// n must be 1 to 25. For n = 0 the shift by 64 would be undefined, so receiveExtend handles that
// case itself, and one fill guarantees no more than 25 bits.
inline unsigned getBits(Bits* b, int n) {
    if (b->cnt < n) bitsFill(b);
    unsigned v = unsigned(b->buf >> (64 - n));
    b->buf <<= n;
    b->cnt -= n;
    return v;
}

// T.81's EXTEND: the low half of a category's range stands for negatives.
inline int extend(unsigned v, int n) { return int(v) < (1 << (n - 1)) ? int(v) - (1 << n) + 1 : int(v); }

// For n = 3, bits 101 give 5, while 010 is below 4 and gives 2 - 8 + 1 = -5.
inline int receiveExtend(Bits* b, int n) { return n ? extend(getBits(b, n), n) : 0; }

inline int huffDecode(Bits* b, const Huff* t) {
    if (b->cnt < 16) bitsFill(b);
    unsigned f = t->fast[b->buf >> (64 - kFastBits)];
    if (f) {
        int len = f >> 8;
        b->buf <<= len;
        b->cnt -= len;
        return f & 0xFF;
    }
    // Codes up to kFastBits long were settled above. At each further length a value above maxcode
    // is the start of a longer code, so the first one not above it is the match; -1 means 16 bits
    // matched nothing.
    for (int len = kFastBits + 1; len <= 16; len++) {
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
            int v = pq ? be16(s + 1 + 2 * i) : s[1 + i];
            // Stored in natural order, so decodeBlock can use one index for a coefficient and its
            // multiplier. A zero entry becomes 1.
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
        // Checked before buildHuff, which copies total bytes from s + 17 without knowing the
        // segment's length.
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
    d->h = be16(s + 1);
    d->w = be16(s + 3);
    if (!d->w || !d->h) return fail(d, "bad picture size");
    // Caps the area at 4096 * 4096 pixels, which bounds the later allocations: the RGB output
    // stays within 50331648 bytes.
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
        // A lone component's blocks come one after another whatever its factors say. Left at 2 by
        // 2, decodeScan would place them in groups of four.
        if (d->nc == 1) c->h = c->v = 1;
        if (c->h > d->hmax) d->hmax = c->h;
        if (c->v > d->vmax) d->vmax = c->v;
    }
    // Each plane must be smaller by a whole factor: 2 against a maximum of 3 is refused.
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
        // These markers stand alone, without a length field, so the search goes on from right
        // after them.
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;
        if (pos + 2 > d->len) return failAt(d, "truncated JPEG");
        int seg = be16(d->data + pos);
        // The length counts its own two bytes, so less than 2 is invalid. The segment must lie
        // wholly within the data, because the parsers check against n alone.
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
            d->ri = be16(s);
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

// Fills slots 0 and 1 for streams that leave their Huffman tables out, as Motion JPEG frames often
// do. Runs after parseHeaders, so the stream's own tables win.
void defaultTables(Dec* d) {
    if (!d->dc[0].defined) buildHuff(&d->dc[0], kDcLumBits, kDcVals);
    if (!d->dc[1].defined) buildHuff(&d->dc[1], kDcChrBits, kDcVals);
    if (!d->ac[0].defined) buildHuff(&d->ac[0], kAcLumBits, kAcLumVals);
    if (!d->ac[1].defined) buildHuff(&d->ac[1], kAcChrBits, kAcChrVals);
}

inline uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// floor(v) clamped to 0-255; truncation is the floor for what is left.
inline uint8_t floorByte(float v) { return uint8_t(v < 0 ? 0 : v >= 255 ? 255 : int(v)); }

inline F4 loadF4(const float* p) {
    F4 v;
    memcpy(&v, p, sizeof v);
    return v;
}

typedef int I4 __attribute__((vector_size(16)));

// floor(v) clamped to 0-255 for four values at once: within the range,
// truncation is the floor.
inline void storeBytes(F4 v, uint8_t* out) {
    const F4 lo = {0, 0, 0, 0}, hi = {255, 255, 255, 255};
    // Clamped before the conversion, because a float outside int's range has no defined result.
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
    I4 n = __builtin_convertvector(v, I4);
    for (int i = 0; i < 4; i++) out[i] = uint8_t(n[i]);
}

// Rows first, then columns. `set` marks the coefficients that may be non-zero;
// the others add nothing, so they and rows left all zero are passed over and
// the sums keep their order.
void idctBlock(const float coef[64], uint64_t set, uint8_t* out, int stride) {
    // Each row is held as two vectors of four columns. The first pass adds up cosine rows scaled
    // by the coefficients; the second sums the live rows for each output line, so a block with one
    // live row needs one step per line.
    F4 rows[8][2];
    int live[8], nLive = 0;
    for (int y = 0; y < 8; y++) {
        unsigned bits = unsigned(set >> (8 * y)) & 0xFF;
        if (!bits) continue;
        F4 lo = {0, 0, 0, 0}, hi = {0, 0, 0, 0};
        for (; bits; bits &= bits - 1) {
            int u = __builtin_ctz(bits);
            float c = coef[y * 8 + u];
            lo += c * loadF4(gCos[u]);
            hi += c * loadF4(gCos[u] + 4);
        }
        rows[y][0] = lo;
        rows[y][1] = hi;
        live[nLive++] = y;
    }
    // 128 moves the samples from signed to 0-255, and 0.5 makes the truncation in storeBytes round
    // to nearest.
    const F4 bias = {128.5f, 128.5f, 128.5f, 128.5f};
    for (int y = 0; y < 8; y++) {
        F4 lo = {0, 0, 0, 0}, hi = {0, 0, 0, 0};
        for (int i = 0; i < nLive; i++) {
            int v = live[i];
            lo += gCosSplat[v][y] * rows[v][0];
            hi += gCosSplat[v][y] * rows[v][1];
        }
        storeBytes(lo + bias, out + y * stride);
        storeBytes(hi + bias, out + y * stride + 4);
    }
}

// `coef` is all zeros on entry and is left so.
int decodeBlock(Dec* d, Bits* b, Comp* c, int64_t* pred, float* coef, uint8_t* out) {
    const uint16_t* q = d->qt[c->tq];
    int cat = huffDecode(b, &d->dc[c->td]);
    // A DC difference in 8-bit data needs 11 bits at most.
    if (cat < 0 || cat > 11) return fail(d, "damaged picture data");
    *pred += receiveExtend(b, cat);
    float dc = float(*pred * q[0]);
    coef[0] = dc;
    uint64_t set = 1;
    int any = 0, rc = 0;
    const Huff* ac = &d->ac[c->ta];
    for (int k = 1; k < 64;) {
        int sym = huffDecode(b, ac);
        if (sym < 0) {
            rc = fail(d, "damaged picture data");
            break;
        }
        if (sym == 0x00) break;
        // A run of 16 zeros. In other symbols the high four bits give the zeros to skip and the
        // low four the size of the value: 0x52 at k = 1 skips to 6 and reads two bits.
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
    // Data may end a little short: up to 64 padding bits are accepted before the block counts as
    // damaged.
    if (rc == 0 && padUsed(b) > 64) rc = fail(d, "damaged picture data");
    if (rc == 0 && !any) {
        // With no AC value the transform comes down to one level for the block: dc 80 gives 80 / 8
        // + 128.5 = 138.5, stored as 138.
        uint8_t v = floorByte(dc / 8 + 128.5f);
        for (int y = 0; y < 8; y++) memset(out + y * c->pw, v, 8);
    } else if (rc == 0) {
        idctBlock(coef, set, out, c->pw);
    }
    // Clears just the entries that were written, also after an error, so the next block starts
    // from zeros.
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
    // The reader had not reached a marker, so surplus data is skipped. The number in the RST
    // marker is not compared with the expected one.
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

int decodeScan(Dec* d, size_t start) {
    Bits b = {d->data + start, d->data + d->len, 0, 0, 0, 0};
    // Running DC value per component, before scaling. It starts again from 0 after each restart
    // marker.
    int64_t pred[3] = {0, 0, 0};
    float coef[64] = {};
    long total = long(d->mcux) * d->mcuy, done = 0;
    for (int j = 0; j < d->mcuy; j++)
        for (int k = 0; k < d->mcux; k++) {
            for (int ci = 0; ci < d->nc; ci++) {
                Comp* c = &d->comp[ci];
                for (int m = 0; m < c->v; m++)
                    for (int n = 0; n < c->h; n++) {
                        // A component has h by v blocks in each MCU. With h = 2, MCU k = 3 and n =
                        // 1, the block starts at column (2 * 3 + 1) * 8 = 56.
                        uint8_t* out = c->plane + size_t((c->v * j + m) * 8) * size_t(c->pw) + size_t((c->h * k + n) * 8);
                        if (decodeBlock(d, &b, c, &pred[ci], coef, out) != 0) return -1;
                    }
            }
            done++;
            if (d->ri && done % d->ri == 0 && done < total) {
                if (restart(d, &b) != 0) return -1;
                pred[0] = pred[1] = pred[2] = 0;
            }
        }
    return 0;
}

bool samplesAreRgb(const Dec* d) {
    // An Adobe segment decides alone. Without one, component ids R, G, B mean RGB unless a JFIF
    // segment is present.
    if (d->adobe) return d->adobeTransform == 0;
    return !d->jfif && d->comp[0].id == 'R' && d->comp[1].id == 'G' && d->comp[2].id == 'B';
}

// For each output column, the column of each plane that covers it.
int* planeColumns(const Dec* d) {
    // Three runs of w entries, one per component. With h 1 against hmax 2, output column 5 takes
    // plane column 2, so samples are repeated, not blended. The caller frees the array.
    size_t w = size_t(d->w);
    int* cols = static_cast<int*>(malloc(w * 3 * sizeof(int)));
    if (cols)
        for (int ci = 0; ci < 3; ci++)
            for (size_t x = 0; x < w; x++) cols[ci * w + x] = int(x) * d->comp[ci].h / d->hmax;
    return cols;
}

void greyRows(const Dec* d, uint8_t* rgb) {
    const Comp* c = &d->comp[0];
    size_t w = size_t(d->w);
    for (int y = 0; y < d->h; y++) {
        const uint8_t* s = c->plane + size_t(y) * size_t(c->pw);
        uint8_t* o = rgb + size_t(y) * w * 3;
        for (size_t x = 0; x < w; x++) o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = s[x];
    }
}

const uint8_t* planeRow(const Dec* d, int ci, int y) {
    const Comp* c = &d->comp[ci];
    return c->plane + size_t(y * c->v / d->vmax) * size_t(c->pw);
}

void rgbRows(const Dec* d, const int* cols, uint8_t* rgb) {
    size_t w = size_t(d->w);
    for (int y = 0; y < d->h; y++) {
        const uint8_t *r = planeRow(d, 0, y), *g = planeRow(d, 1, y), *b = planeRow(d, 2, y);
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
    // Entry i stands for the value i - 512, so yccConvert points at entry 512 and may index below
    // it. Its sums run from -227 to 255 + 225 = 480, both limits coming from blue.
    uint8_t v[1280];
    constexpr ClampTable() : v() {
        for (int i = 0; i < 1280; i++) v[i] = uint8_t(i < 512 ? 0 : i > 767 ? 255 : i - 512);
    }
};
constexpr ClampTable kClamp;

// The chroma terms of the conversion depend only on the chroma samples, so
// they are worked out once per chroma row for every output column, then
// added to each luminance sample.
template <bool kFullY>
void yccConvert(const Dec* d, const int* cols, int* terms, uint8_t* rgb) {
    size_t w = size_t(d->w);
    int *rX = terms, *gX = terms + w, *bX = terms + 2 * w;
    const int *c0 = cols, *c1 = cols + w, *c2 = cols + 2 * w;
    const uint8_t* clamp = kClamp.v + 512;
    const uint8_t *lastB = nullptr, *lastR = nullptr;
    for (int y = 0; y < d->h; y++) {
        const uint8_t *ys = planeRow(d, 0, y), *bs = planeRow(d, 1, y), *rs = planeRow(d, 2, y);
        // Rows of a smaller plane repeat: with v 1 against vmax 2, odd rows reuse the terms of the
        // row above.
        if (bs != lastB || rs != lastR)
            for (size_t x = 0; x < w; x++) {
                int cb = bs[c1[x]] - 128, cr = rs[c2[x]] - 128;
                // Fixed point with 16 fraction bits: 91881 is 1.402 * 65536, and 32768 rounds to
                // nearest. A cr of 100 gives 9220868 >> 16 = 140.
                rX[x] = (91881 * cr + 32768) >> 16;
                gX[x] = -((22554 * cb + 46802 * cr + 32768) >> 16);
                bX[x] = (116130 * cb + 32768) >> 16;
            }
        lastB = bs;
        lastR = rs;
        uint8_t* o = rgb + size_t(y) * w * 3;
        for (size_t x = 0; x < w; x++) {
            int a = ys[kFullY ? x : size_t(c0[x])];
            o[3 * x] = clamp[a + rX[x]];
            o[3 * x + 1] = clamp[a + gX[x]];
            o[3 * x + 2] = clamp[a + bX[x]];
        }
    }
}

int yccRows(Dec* d, const int* cols, uint8_t* rgb) {
    int* terms = static_cast<int*>(malloc(size_t(d->w) * 3 * sizeof(int)));
    if (!terms) return fail(d, "out of memory");
    if (d->comp[0].h == d->hmax && d->comp[0].v == d->vmax)
        yccConvert<true>(d, cols, terms, rgb);
    else
        yccConvert<false>(d, cols, terms, rgb);
    free(terms);
    return 0;
}

int toRgb(Dec* d, uint8_t* rgb) {
    if (d->nc == 1) {
        greyRows(d, rgb);
        return 0;
    }
    int* cols = planeColumns(d);
    if (!cols) return fail(d, "out of memory");
    int rc = 0;
    if (samplesAreRgb(d))
        rgbRows(d, cols, rgb);
    else
        rc = yccRows(d, cols, rgb);
    free(cols);
    return rc;
}

// On failure the planes and *rgb are left for jpegDecodeRgb24 to free.
int decodeAll(Dec* d, uint8_t** rgb) {
    size_t start = parseHeaders(d, 0);
    if (!start) return -1;
    // Rounds up to whole MCUs: width 17 with hmax 2 gives (17 + 15) / 16 = 2, so a plane with h 2
    // is 32 wide and one with h 1 is 16.
    d->mcux = (d->w + 8 * d->hmax - 1) / (8 * d->hmax);
    d->mcuy = (d->h + 8 * d->vmax - 1) / (8 * d->vmax);
    *rgb = static_cast<uint8_t*>(malloc(size_t(d->w) * size_t(d->h) * 3));
    if (!*rgb) return fail(d, "out of memory");
    defaultTables(d);
    for (int i = 0; i < d->nc; i++) {
        Comp* c = &d->comp[i];
        if (!d->qdef[c->tq]) return fail(d, "a quantisation table is missing");
        if (!d->dc[c->td].defined || !d->ac[c->ta].defined) return fail(d, "a Huffman table is missing");
        c->pw = d->mcux * c->h * 8;
        c->ph = d->mcuy * c->v * 8;
        c->plane = static_cast<uint8_t*>(malloc(size_t(c->pw) * size_t(c->ph)));
        if (!c->plane) return fail(d, "out of memory");
    }
    // Must come before decodeScan, whose blocks use the tables; call_once makes other threads wait
    // until they are built.
    std::call_once(gCosOnce, buildCos);
    if (decodeScan(d, start) != 0) return -1;
    return toRgb(d, *rgb);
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

// Returns 0 with *rgb set to a malloc'd block of w * h * 3 bytes for the caller to free. On
// failure *rgb is null and w and h are not written. w, h and err may be null.
int jpegDecodeRgb24(const uint8_t* data, size_t len, uint8_t** rgb, int* w, int* h, char* err, size_t errCap) {
    if (err && errCap) err[0] = 0;
    if (!rgb) return -1;
    *rgb = nullptr;
    Dec* d = newDec(data, len, err, errCap);
    if (!d) return -1;
    int rc = decodeAll(d, rgb);
    // Planes that were not allocated are still null from calloc, which free ignores.
    for (int i = 0; i < 3; i++) free(d->comp[i].plane);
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

// Stops after the frame header, so success does not promise that the picture data decodes.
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
