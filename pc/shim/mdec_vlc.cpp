// The frame decoder's first stage: a code tree over the coefficient codes and
// the walk of a frame's bitstream (16-bit little-endian words read from their
// top bit) into run-level halfwords.
#include <cmath>
#include <cstring>

#include "pc/mdec.h"

namespace {

constexpr int kMaxCodeBits = 16;

// The bitstream as 16-bit little-endian words read from their top bit; a
// word not wholly within the bytes given reads as zero.
struct BitReader {
    const uint8_t* p;  // the first word, after the 8-byte header
    long words;
    long next = 0;       // the word to load next
    uint64_t cache = 0;  // the bits loaded and not yet read, the first at the top
    int avail = 0;

    uint64_t word(long i) const { return i < words ? uint64_t(p[2 * i] | p[2 * i + 1] << 8) : 0; }
    // The next 32 bits, the first at the top: a code with its sign bit, or
    // an escape with its run and level, is read from one look.
    uint32_t peek() {
        if (avail < 32) {
            cache |= (word(next) << 16 | word(next + 1)) << (32 - avail);
            next += 2;
            avail += 32;
        }
        return uint32_t(cache >> 32);
    }
    void skip(int n) {
        cache <<= n;
        avail -= n;
    }
    long pos() const { return next * 16 - avail; }
    int bits(int n) {
        int v = int(peek() >> (32 - n));
        skip(n);
        return v;
    }
};

// The symbol whose code starts the look w, and its length; -1 for none.
int hmVlc(const HostMdecVlcTable* t, uint32_t w, int* len) {
    int e = t->fast[w >> (32 - HM_FAST_BITS)];
    if (e >= 0) {
        *len = t->fastBits[w >> (32 - HM_FAST_BITS)];
        return e;
    }
    if (e == -1) return -1;
    int node = -2 - e;
    for (int step = HM_FAST_BITS; step < kMaxCodeBits; step++) {
        node = t->child[node][(w >> (31 - step)) & 1];
        if (node < 0) return -1;
        if (t->symbol[node] >= 0) {
            *len = step + 1;
            return t->symbol[node];
        }
    }
    return -1;
}

int sext10(int v) { return (v & 0x200) ? v - 0x400 : v; }

void putHalf(uint32_t* dst, int i, uint16_t v) { memcpy((uint8_t*)(dst + 1) + 2 * i, &v, 2); }

}  // namespace

void hostMdecVlcBuild(HostMdecVlcTable* t) {
    memset(t->child, 0xFF, sizeof t->child);
    memset(t->symbol, 0xFF, sizeof t->symbol);
    t->nodes = 1;
    t->lastErrorBit = -1;
    t->lastTokens = 0;
    for (int i = 0; i < HM_SYMBOLS; i++) {
        int node = 0;
        for (int b = hmSymbols[i].bits - 1; b >= 0; b--) {
            int bit = (hmSymbols[i].code >> b) & 1;
            if (t->child[node][bit] < 0) {
                if (t->nodes >= HM_NODES) return;
                t->child[node][bit] = int16_t(t->nodes++);
            }
            node = t->child[node][bit];
        }
        t->symbol[node] = int16_t(i);
    }
    for (int prefix = 0; prefix < (1 << HM_FAST_BITS); prefix++) {
        int node = 0, e = 0;
        t->fastBits[prefix] = 0;
        for (int step = 0; step < HM_FAST_BITS; step++) {
            node = t->child[node][(prefix >> (HM_FAST_BITS - 1 - step)) & 1];
            if (node < 0) {
                e = -1;
                break;
            }
            if (t->symbol[node] >= 0) {
                e = t->symbol[node];
                t->fastBits[prefix] = uint8_t(step + 1);
                break;
            }
            e = -2 - node;
        }
        t->fast[prefix] = int16_t(e);
    }
}

void hostMdecInit(HostMdec* m) {
    hostMdecVlcBuild(&m->vlc);
    memcpy(m->qt[0], hmIntraQuant, 64);
    memcpy(m->qt[1], hmIntraQuant, 64);
    for (int u = 0; u < 8; u++)
        for (int x = 0; x < 8; x++) {
            double c = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
            m->scale[u * 8 + x] = int16_t(std::cos(u * (2 * x + 1) * M_PI / 16) * c * 32768);
        }
}

int hostMdecVlc2(const void* src, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* t) {
    const uint8_t* s = (const uint8_t*)src;
    if (!s || !dst || !t || srcBytes < 8) return 1;
    int size = s[0] | s[1] << 8;
    int scale = (s[4] | s[5] << 8) & 63;
    int version = s[6] | s[7] << 8;
    int endCode = version == 3 ? 1023 : 511;
    BitReader br{s + 8, long((srcBytes - 8) / 2)};
    dst[0] = 0x38000000u + uint32_t(size);
    int cap = size * 2, used = 0;
    t->lastErrorBit = -1;
    while (used < cap) {
        int dc = br.bits(10);
        if (dc == endCode) break;
        putHalf(dst, used++, uint16_t(scale << 10 | dc));
        while (used < cap) {
            uint32_t w = br.peek();
            int len = 0, sym = hmVlc(t, w, &len);
            if (sym < 0) {
                t->lastErrorBit = int32_t(br.pos());
                t->lastTokens = used;
                return 1;
            }
            const HmSymbol& e = hmSymbols[sym];
            if (e.kind == 2) {
                br.skip(len);
                putHalf(dst, used++, HM_EOB);
                break;
            }
            int run = e.run, level = e.level;
            if (e.kind == 1) {
                run = int(w << len >> 26);
                level = sext10(int(w << (len + 6) >> 22));
                br.skip(len + 16);
            } else {
                if ((w << len) >> 31) level = -level;
                br.skip(len + 1);
            }
            putHalf(dst, used++, uint16_t(run << 10 | (level & 0x3FF)));
        }
    }
    t->lastTokens = used;
    while (used < cap) putHalf(dst, used++, HM_EOB);
    return 0;
}
