#include "pc/png_read.h"

#include <cstring>

namespace {

constexpr int kFastBits = 10;

// Canonical decoding table: counts per length and symbols in code order, plus
// a direct lookup of every code of up to kFastBits bits (entry = symbol << 4 |
// length, 0 where the next bits start no such code: a longer code, or none).
struct Huff {
    int16_t count[16];
    int16_t symbol[288];
    uint16_t fast[1 << kFastBits];
};

struct Inf {
    const uint8_t* in;
    size_t n;
    size_t pos;
    uint64_t buf;
    int cnt;
    uint8_t* out;
    size_t cap;
    size_t o;
};

constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Keeps at least 56 bits in the buffer while input lasts. Bits above `cnt`
// are either zero or the true next input bits, so loading the same bytes
// again is harmless.
inline void refill(Inf* s) {
    if (s->pos + 8 <= s->n) {
        uint64_t w;
        memcpy(&w, s->in + s->pos, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        w = __builtin_bswap64(w);
#endif
        s->buf |= w << s->cnt;
        s->pos += size_t(63 - s->cnt) >> 3;
        s->cnt |= 56;
        return;
    }
    while (s->cnt <= 56 && s->pos < s->n) {
        s->buf |= uint64_t(s->in[s->pos++]) << s->cnt;
        s->cnt += 8;
    }
}

inline void dropBits(Inf* s, int k) {
    s->buf >>= k;
    s->cnt -= k;
}

// Takes k (0-16) bits; -1 when the input runs out.
inline int getBits(Inf* s, int k) {
    if (s->cnt < k) {
        refill(s);
        if (s->cnt < k) return -1;
    }
    int v = int(s->buf & ((uint64_t(1) << k) - 1));
    dropBits(s, k);
    return v;
}

// Walks the code bit by bit in canonical order: used for codes longer than
// the lookup and to tell a missing code from input that ran out.
int decodeSlow(Inf* s, const Huff* h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= 15; len++) {
        if (len > s->cnt) return -1;
        code |= int((s->buf >> (len - 1)) & 1);
        int count = h->count[len];
        if (code - count < first) {
            dropBits(s, len);
            return h->symbol[index + (code - first)];
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

inline int decodeSym(Inf* s, const Huff* h) {
    if (s->cnt < 15) refill(s);
    unsigned e = h->fast[s->buf & ((1u << kFastBits) - 1)];
    if (e && int(e & 15) <= s->cnt) {
        dropBits(s, int(e & 15));
        return int(e >> 4);
    }
    return decodeSlow(s, h);
}

// 0 for a complete code or no code at all, > 0 for an incomplete code,
// < 0 for an over-subscribed one.
int construct(Huff* h, const uint8_t* length, int n) {
    memset(h->count, 0, sizeof h->count);
    for (int i = 0; i < n; i++) h->count[length[i]]++;
    memset(h->fast, 0, sizeof h->fast);
    if (h->count[0] == n) return 0;
    int left = 1;
    for (int len = 1; len <= 15; len++) {
        left <<= 1;
        left -= h->count[len];
        if (left < 0) return left;
    }
    int offs[16];
    offs[1] = 0;
    for (int len = 1; len < 15; len++) offs[len + 1] = offs[len] + h->count[len];
    for (int i = 0; i < n; i++)
        if (length[i]) h->symbol[offs[length[i]]++] = int16_t(i);
    int code = 0, index = 0;
    for (int len = 1; len <= kFastBits; len++) {
        for (int k = 0; k < h->count[len]; k++, index++, code++) {
            int rev = 0;
            for (int b = 0; b < len; b++) rev |= ((code >> b) & 1) << (len - 1 - b);
            uint16_t e = uint16_t(h->symbol[index] << 4 | len);
            for (int j = rev; j < (1 << kFastBits); j += 1 << len) h->fast[j] = e;
        }
        code <<= 1;
    }
    return left;
}

int usedCodes(const Huff* h, int n) { return n - h->count[0]; }

int codes(Inf* s, const Huff* lencode, const Huff* distcode) {
    uint8_t* out = s->out;
    for (;;) {
        int sym = decodeSym(s, lencode);
        if (sym < 0) return -1;
        if (sym < 256) {
            if (s->o >= s->cap) return -1;
            out[s->o++] = uint8_t(sym);
            continue;
        }
        if (sym == 256) return 0;
        sym -= 257;
        if (sym >= 29) return -1;
        int extra = getBits(s, kLenExtra[sym]);
        if (extra < 0) return -1;
        size_t len = size_t(kLenBase[sym]) + size_t(extra);
        int dsym = decodeSym(s, distcode);
        if (dsym < 0 || dsym >= 30) return -1;
        extra = getBits(s, kDistExtra[dsym]);
        if (extra < 0) return -1;
        size_t dist = size_t(kDistBase[dsym]) + size_t(extra);
        if (dist > s->o || len > s->cap - s->o) return -1;
        uint8_t* d = out + s->o;
        const uint8_t* f = d - dist;
        s->o += len;
        if (dist >= 8 && s->cap - (s->o - len) >= len + 8) {
            // Whole words never read bytes this copy has not yet written, and
            // the spill past `len` stays inside the buffer.
            for (size_t i = 0; i < len; i += 8) memcpy(d + i, f + i, 8);
        } else if (dist == 1) {
            memset(d, f[0], len);
        } else {
            for (size_t i = 0; i < len; i++) d[i] = f[i];
        }
    }
}

int stored(Inf* s) {
    // Realign on the byte boundary and hand back the whole bytes still held.
    dropBits(s, s->cnt & 7);
    s->pos -= size_t(s->cnt >> 3);
    s->buf = 0;
    s->cnt = 0;
    if (s->n - s->pos < 4) return -1;
    const uint8_t* p = s->in + s->pos;
    unsigned len = unsigned(p[0]) | unsigned(p[1]) << 8;
    unsigned nlen = unsigned(p[2]) | unsigned(p[3]) << 8;
    if (len != (~nlen & 0xFFFF)) return -1;
    s->pos += 4;
    if (s->n - s->pos < len || s->cap - s->o < len) return -1;
    if (len) memcpy(s->out + s->o, s->in + s->pos, len);
    s->pos += len;
    s->o += len;
    return 0;
}

struct FixedTables {
    Huff lencode;
    Huff distcode;
};

const FixedTables& fixedTables() {
    // Function-local statics are initialised once even when two threads
    // arrive together.
    static const FixedTables t = [] {
        FixedTables f;
        uint8_t len[288];
        for (int i = 0; i < 288; i++) len[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        construct(&f.lencode, len, 288);
        for (int i = 0; i < 30; i++) len[i] = 5;
        construct(&f.distcode, len, 30);
        return f;
    }();
    return t;
}

int fixedBlock(Inf* s) {
    const FixedTables& t = fixedTables();
    return codes(s, &t.lencode, &t.distcode);
}

int dynamicBlock(Inf* s) {
    int nlen = getBits(s, 5);
    int ndist = getBits(s, 5);
    int ncode = getBits(s, 4);
    if (nlen < 0 || ndist < 0 || ncode < 0) return -1;
    nlen += 257;
    ndist += 1;
    ncode += 4;
    if (nlen > 286 || ndist > 30) return -1;
    uint8_t lengths[320] = {};
    for (int i = 0; i < ncode; i++) {
        int v = getBits(s, 3);
        if (v < 0) return -1;
        lengths[kOrder[i]] = uint8_t(v);
    }
    Huff lencode, distcode;
    if (construct(&lencode, lengths, 19) != 0) return -1;
    int index = 0;
    while (index < nlen + ndist) {
        int sym = decodeSym(s, &lencode);
        if (sym < 0) return -1;
        if (sym < 16) {
            lengths[index++] = uint8_t(sym);
            continue;
        }
        int len = 0, rep;
        if (sym == 16) {
            if (index == 0) return -1;
            len = lengths[index - 1];
            rep = getBits(s, 2);
            if (rep < 0) return -1;
            rep += 3;
        } else if (sym == 17) {
            rep = getBits(s, 3);
            if (rep < 0) return -1;
            rep += 3;
        } else {
            rep = getBits(s, 7);
            if (rep < 0) return -1;
            rep += 11;
        }
        if (index + rep > nlen + ndist) return -1;
        while (rep--) lengths[index++] = uint8_t(len);
    }
    if (lengths[256] == 0) return -1;
    int err = construct(&lencode, lengths, nlen);
    if (err < 0 || (err > 0 && usedCodes(&lencode, nlen) != 1)) return -1;
    err = construct(&distcode, lengths + nlen, ndist);
    if (err < 0 || (err > 0 && usedCodes(&distcode, ndist) != 1)) return -1;
    return codes(s, &lencode, &distcode);
}

}  // namespace

int pngInflate(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t* outLen) {
    if ((!in && n) || (!out && cap) || !outLen) return -1;
    Inf s{in, n, 0, 0, 0, out, cap, 0};
    int last;
    do {
        last = getBits(&s, 1);
        int type = getBits(&s, 2);
        if (last < 0 || type < 0) return -1;
        int rc = type == 0 ? stored(&s) : type == 1 ? fixedBlock(&s) : type == 2 ? dynamicBlock(&s) : -1;
        if (rc != 0) return -1;
    } while (!last);
    *outLen = s.o;
    return 0;
}
