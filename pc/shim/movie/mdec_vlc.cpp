// The frame decoder's first stage: a code tree over the coefficient codes and
// the walk of a frame's bitstream (16-bit little-endian words read from their
// top bit) into run-level halfwords.
#include <cmath>
#include <cstring>

#include "pc/mdec.h"

namespace {

constexpr int kMaxCodeBits = 16;

// The bitstream as 16-bit little-endian words read from their top bit. A
// word is loaded only once one of its bits is taken (a frame handed over
// without its sector header comes with an estimated length, so reading
// ahead could run past its buffer); a word not wholly within the bytes
// given reads as zero.
struct BitReader {
    const uint8_t* p;  // the first word, after the 8-byte header
    long words;
    long next = 0;       // the word to load next
    uint64_t cache = 0;  // the bits loaded and not yet taken, the first at the top, zeros below
    int avail = 0;

    void load() {
        uint64_t w = next < words ? uint64_t(p[2 * next] | p[2 * next + 1] << 8) : 0;
        next++;
        cache |= w << (48 - avail);
        avail += 16;
    }
    // Bits that will be taken, n of 1..32.
    void need(int n) {
        while (avail < n) load();
    }
    uint32_t top(int n) const { return uint32_t(cache >> (64 - n)); }
    void skip(int n) {
        cache <<= n;
        avail -= n;
    }
    long pos() const { return next * 16 - avail; }
    int bits(int n) {
        need(n);
        int v = int(top(n));
        skip(n);
        return v;
    }
};

// The symbol whose code starts at the reader, and its length (not taken);
// -1 for none. The table is looked up with the loaded bits and zeros after
// them: a symbol or a dead end it shows within the loaded bits stands, and
// otherwise the code goes on into the next word, which is loaded.
int hmVlc(const HostMdecVlcTable* t, BitReader* br, int* len) {
    int node;
    for (;;) {
        uint32_t w = br->top(HM_FAST_BITS);
        int e = t->fast[w];
        if (e >= -1 && t->fastBits[w] <= br->avail) {
            *len = t->fastBits[w];
            return e;
        }
        if (e <= -2 && br->avail >= HM_FAST_BITS) {
            node = -2 - e;
            break;
        }
        br->load();
    }
    for (int step = HM_FAST_BITS; step < kMaxCodeBits; step++) {
        br->need(step + 1);
        node = t->child[node][(br->cache >> (63 - step)) & 1];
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
        int node = 0, e = 0, bits = 0xFF;
        for (int step = 0; step < HM_FAST_BITS; step++) {
            node = t->child[node][(prefix >> (HM_FAST_BITS - 1 - step)) & 1];
            if (node < 0 || t->symbol[node] >= 0) {
                e = node < 0 ? -1 : t->symbol[node];
                bits = step + 1;
                break;
            }
            e = -2 - node;
        }
        t->fast[prefix] = int16_t(e);
        t->fastBits[prefix] = uint8_t(bits);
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
            int len = 0, sym = hmVlc(t, &br, &len);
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
                br.need(len + 16);
                uint32_t w = br.top(len + 16);
                run = int(w >> 10 & 63);
                level = sext10(int(w & 0x3FF));
                br.skip(len + 16);
            } else {
                br.need(len + 1);
                if (br.top(len + 1) & 1) level = -level;
                br.skip(len + 1);
            }
            putHalf(dst, used++, uint16_t(run << 10 | (level & 0x3FF)));
        }
    }
    t->lastTokens = used;
    while (used < cap) putHalf(dst, used++, HM_EOB);
    return 0;
}
