// The frame decoder's first stage: a code tree over the coefficient codes,
// tables over their first bits, and the walk of a frame's bitstream (16-bit
// little-endian words read from their top bit) into run-level halfwords.
#include <cmath>
#include <cstring>

#include "pc/mdec.h"
#include "shared/le_bytes.h"

namespace {

// The bitstream as 16-bit little-endian words read from their top bit; a
// word not wholly within the bytes given reads as zero.
struct MdecBits {
    const uint8_t* p;  // the first word, after the 8-byte header
    long words;
    long next = 0;       // the word to load next
    uint64_t cache = 0;  // the bits loaded and not yet taken, the first at the top, zeros below
    int avail = 0;

    void load() {
        uint64_t w = next < words ? leU16(p + 2 * next) : 0;
        next++;
        cache |= w << (48 - avail);
        avail += 16;
    }
    // At least 32 bits, two words at a time while two remain in the buffer:
    // the loads' addresses do not wait for the codes' lengths, and the
    // branch is taken once every few codes.
    void fill() {
        if (avail >= 32) return;
        if (next + 2 <= words) {
            uint32_t w = leU32(p + 2 * next);
            cache |= uint64_t(w << 16 | w >> 16) << (32 - avail);
            next += 2;
            avail += 32;
        } else {
            while (avail < 32) load();
        }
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

// The entry for the `n` bits `prefix` after `node` of the code tree, `depth`
// bits from the code's start: where they finish a code, and a coefficient's
// sign bit with it, the halfword; otherwise the node reached (as `half` of
// an HM_FAST_MORE entry).
HmFastEntry mdecFastEntry(const HostMdecVlcTable* t, int node, int depth, uint32_t prefix, int n) {
    for (int step = 0;; step++) {
        if (t->symbol[node] >= 0) {
            const HmSymbol& sym = hmSymbols[t->symbol[node]];
            uint8_t bits = uint8_t(depth + step);
            if (sym.kind == 2) return HmFastEntry{HM_EOB, bits, HM_FAST_EOB};
            if (sym.kind == 1) return HmFastEntry{0, bits, HM_FAST_ESCAPE};
            if (step == n) break;
            int level = (prefix >> (n - 1 - step)) & 1 ? -sym.level : sym.level;
            return HmFastEntry{uint16_t(sym.run << 10 | (level & 0x3FF)), uint8_t(bits + 1), HM_FAST_COEF};
        }
        if (step == n) break;
        node = t->child[node][(prefix >> (n - 1 - step)) & 1];
        if (node < 0) return HmFastEntry{0, uint8_t(depth + step + 1), HM_FAST_INVALID};
    }
    return HmFastEntry{uint16_t(node), uint8_t(depth + n), HM_FAST_MORE};
}

// The walk of a frame's codes. `Wide` fills the cache before each code, so
// that every entry finds its bits loaded (a code takes 22 at most);
// otherwise a word is loaded only once a code takes one of its bits, so
// that a frame handed over with an estimated length is read no further
// than its last code.
template <bool Wide>
[[gnu::always_inline]] inline int mdecVlcWalk(const uint8_t* s, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* t) {
    if (!s || !dst || !t || srcBytes < 8) return 1;
    int size = leU16(s), scale = leU16(s + 4) & 63, version = leU16(s + 6);
    int endCode = version == 3 ? 1023 : 511;
    MdecBits br{s + 8, long((srcBytes - 8) / 2)};
    uint8_t* out = (uint8_t*)(dst + 1);
    dst[0] = 0x38000000u + uint32_t(size);
    int cap = size * 2, used = 0;
    t->lastErrorBit = -1;
    while (used < cap) {
        if (Wide) br.fill();
        int dc = br.bits(10);
        if (dc == endCode) break;
        leSet16(out + 2 * used++, uint32_t(scale << 10 | dc));
        while (used < cap) {
            if (Wide) br.fill();
            HmFastEntry e = t->fast[br.top(HM_FAST_BITS)];
            if (e.kind == HM_FAST_MORE && (Wide || e.bits <= br.avail))
                e = t->more[e.half][br.top(HM_FAST_BITS + HM_MORE_BITS) & ((1 << HM_MORE_BITS) - 1)];
            // Bits past the loaded ones show as zeros: an entry that needs
            // them waits for the next word.
            if (!Wide && e.bits > br.avail) {
                br.load();
                continue;
            }
            if (e.kind == HM_FAST_COEF) {
                br.skip(e.bits);
                leSet16(out + 2 * used++, e.half);
                continue;
            }
            if (e.kind == HM_FAST_EOB) {
                br.skip(e.bits);
                leSet16(out + 2 * used++, HM_EOB);
                break;
            }
            if (e.kind != HM_FAST_ESCAPE) {
                t->lastErrorBit = int32_t(br.pos());
                t->lastTokens = used;
                return 1;
            }
            // An escape's own 16 bits are the halfword.
            br.need(e.bits + 16);
            leSet16(out + 2 * used++, br.top(e.bits + 16) & 0xFFFF);
            br.skip(e.bits + 16);
        }
    }
    t->lastTokens = used;
    while (used < cap) leSet16(out + 2 * used++, HM_EOB);
    return 0;
}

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
    // The longest code and its sign fit in the two tables' bits; the
    // second tables are numbered in the order their prefixes come.
    int tables = 0;
    for (uint32_t prefix = 0; prefix < (1u << HM_FAST_BITS); prefix++) {
        HmFastEntry e = mdecFastEntry(t, 0, 0, prefix, HM_FAST_BITS);
        if (e.kind == HM_FAST_MORE) {
            if (tables >= HM_MORE_TABLES) return;
            for (uint32_t next = 0; next < (1u << HM_MORE_BITS); next++) {
                HmFastEntry m = mdecFastEntry(t, e.half, HM_FAST_BITS, next, HM_MORE_BITS);
                t->more[tables][next] = m.kind == HM_FAST_MORE ? HmFastEntry{0, m.bits, HM_FAST_INVALID} : m;
            }
            e.half = uint16_t(tables++);
        }
        t->fast[prefix] = e;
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

namespace {

typedef int (*MdecVlcFn)(const uint8_t* s, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* t);

int mdecVlcPlain(const uint8_t* s, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* t) {
    return mdecVlcWalk<true>(s, srcBytes, dst, t);
}

#if defined(__x86_64__) || defined(__i386__)
// The same walk with shifts by a register that neither read nor write the
// flags: each code's shift lies on the path from one code to the next.
__attribute__((target("bmi2"))) int mdecVlcBmi2(const uint8_t* s, size_t srcBytes, uint32_t* dst,
                                                HostMdecVlcTable* t) {
    return mdecVlcWalk<true>(s, srcBytes, dst, t);
}

int mdecVlcBest() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") ? 1 : 0;
}

const MdecVlcFn kMdecVlcAt[] = {mdecVlcPlain, mdecVlcBmi2};
#else
int mdecVlcBest() { return 0; }

const MdecVlcFn kMdecVlcAt[] = {mdecVlcPlain};
#endif

int gMdecVlcLevel = mdecVlcBest();

}  // namespace

int hostMdecVlcLevel(int wanted) {
    int best = mdecVlcBest();
    gMdecVlcLevel = wanted < 0 ? 0 : wanted < best ? wanted : best;
    return gMdecVlcLevel;
}

int hostMdecVlc2(const void* src, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* t) {
    return kMdecVlcAt[gMdecVlcLevel]((const uint8_t*)src, srcBytes, dst, t);
}

int hostMdecVlc2Estimated(const void* src, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* t) {
    return mdecVlcWalk<false>((const uint8_t*)src, srcBytes, dst, t);
}
