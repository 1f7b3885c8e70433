// The frame decoder's first stage: a code tree over the coefficient codes and
// the walk of a frame's bitstream (16-bit little-endian words read from their
// top bit) into run-level halfwords.
#include <cmath>
#include <cstring>

#include "pc/mdec.h"

namespace {

// Unpacks a frame's variable-length codes into run-level halfwords behind a one-word header.
// hostMdecVlcBuild turns hmSymbols into a binary tree, which hmVlc descends one bit at a time for
// hostMdecVlc2. The tree has to be built before a frame is unpacked; hostMdecInit does that along
// with the quantiser and transform tables that the decoding stage uses.
constexpr int kMaxCodeBits = 16;

struct BitReader {
    const uint8_t* p;
    size_t bytes;  // of the bitstream after the 8-byte header
    long pos = 0;

    int bit() {
        size_t at = 8 + size_t(pos >> 4) * 2;
        // Past the end every bit reads as 0, so a short stream does not read beyond its buffer.
        int word = at + 1 < bytes + 8 ? p[at] | p[at + 1] << 8 : 0;
        int b = (word >> (15 - (pos & 15))) & 1;
        pos++;
        return b;
    }
    int bits(int n) {
        int v = 0;
        while (n-- > 0) v = v << 1 | bit();
        return v;
    }
};

// Returns an index into hmSymbols, or -1 with the bad code's first bit position in lastErrorBit.
int hmVlc(HostMdecVlcTable* t, BitReader* br) {
    int node = 0;
    long start = br->pos;
    for (int step = 0; step < kMaxCodeBits; step++) {
        node = t->child[node][br->bit()];
        if (node < 0) break;
        if (t->symbol[node] >= 0) return t->symbol[node];
    }
    t->lastErrorBit = int32_t(start);
    return -1;
}

int sext10(int v) { return (v & 0x200) ? v - 0x400 : v; }

void putHalf(uint32_t* dst, int i, uint16_t v) { memcpy((uint8_t*)(dst + 1) + 2 * i, &v, 2); }

}  // namespace

void hostMdecVlcBuild(HostMdecVlcTable* t) {
    // Filling with 0xFF makes each signed entry -1, which the walk takes as no child or no symbol.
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
}

void hostMdecInit(HostMdec* m) {
    hostMdecVlcBuild(&m->vlc);
    memcpy(m->qt[0], hmIntraQuant, 64);
    memcpy(m->qt[1], hmIntraQuant, 64);
    for (int u = 0; u < 8; u++)
        for (int x = 0; x < 8; x++) {
            double c = u == 0 ? 1.0 / std::sqrt(2.0) : 1.0;
            // A cosine of 1 occurs only at u = 0, where the factor c brings it to 23170, so no
            // entry reaches 32768, which int16_t cannot hold.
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
    BitReader br{s, srcBytes - 8};
    dst[0] = 0x38000000u + uint32_t(size);
    // size counts 32-bit words, so dst needs size + 1 words including the header.
    int cap = size * 2, used = 0;
    t->lastErrorBit = -1;
    while (used < cap) {
        int dc = br.bits(10);
        if (dc == endCode) break;
        // Scale 2 and dc 5 pack to 0x805.
        putHalf(dst, used++, uint16_t(scale << 10 | dc));
        while (used < cap) {
            int sym = hmVlc(t, &br);
            if (sym < 0) {
                t->lastTokens = used;
                return 1;
            }
            const HmSymbol& e = hmSymbols[sym];
            if (e.kind == 2) {
                putHalf(dst, used++, HM_EOB);
                break;
            }
            int run = e.run, level = e.level;
            // Kind 1 spells out run and signed level; other codes are followed by a sign bit.
            if (e.kind == 1) {
                run = br.bits(6);
                level = sext10(br.bits(10));
            } else if (br.bit()) {
                level = -level;
            }
            putHalf(dst, used++, uint16_t(run << 10 | (level & 0x3FF)));
        }
    }
    // Taken before the padding, so it counts only halfwords from the stream.
    t->lastTokens = used;
    while (used < cap) putHalf(dst, used++, HM_EOB);
    return 0;
}
