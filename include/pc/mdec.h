// The movie frame decoder: the bitstream of a frame turned into run-level
// codes (first stage), and run-level codes turned into pixels (second stage:
// dequantisation, inverse DCT and colour conversion) of 16x16 macroblocks.
#pragma once

#include <cstddef>
#include <cstdint>

enum { HM_NODES = 256, HM_SYMBOLS = 113, HM_EOB = 0xFE00, HM_FAST_BITS = 12, HM_MORE_BITS = 5, HM_MORE_TABLES = 32 };

struct HmSymbol {
    uint16_t code;
    uint8_t bits;
    uint8_t kind;  // 0 run/level, 1 escape, 2 end of block
    int8_t run;
    int16_t level;
};

// What the bits at the reader show, of which the entry needs `bits`: a
// run/level code and its sign bit (`half` the halfword it makes), an
// escape, an end of block, no code that starts so, or (in the table over
// the first HM_FAST_BITS bits) a longer code, finished by the table `half`
// of `more` over the next HM_MORE_BITS bits.
enum { HM_FAST_COEF, HM_FAST_ESCAPE, HM_FAST_EOB, HM_FAST_INVALID, HM_FAST_MORE };
struct HmFastEntry {
    uint16_t half;
    uint8_t bits;
    uint8_t kind;
};

// The code tree, and the tables over the first bits of a code.
struct HostMdecVlcTable {
    int16_t child[HM_NODES][2];
    int16_t symbol[HM_NODES];
    HmFastEntry fast[1 << HM_FAST_BITS];
    HmFastEntry more[HM_MORE_TABLES][1 << HM_MORE_BITS];
    int32_t nodes;
    int32_t lastErrorBit;
    int32_t lastTokens;
};

struct HostMdec {
    HostMdecVlcTable vlc;
    int16_t scale[64];
    uint8_t qt[2][64];
};

struct HostMdecStats {
    int32_t macroblocks, blocks, eobBlocks, errors, tokens;
};

extern const HmSymbol hmSymbols[HM_SYMBOLS];
extern const uint8_t hmIntraQuant[64];
extern const uint8_t hmZigzag[64];

void hostMdecInit(HostMdec* mdec);
void hostMdecVlcBuild(HostMdecVlcTable* table);
// First stage: src holds srcBytes (bits beyond read as zero), any of which
// may be read; writes 4 + 4 x size bytes to dst; 0, or 1 at an invalid code.
int hostMdecVlc2(const void* src, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* table);
// The same for a frame whose length is only estimated: of the srcBytes it
// reads only the 16-bit words holding bits its codes take.
int hostMdecVlc2Estimated(const void* src, size_t srcBytes, uint32_t* dst, HostMdecVlcTable* table);
// The build of hostMdecVlc2 in use: 1 for the one with the processor's
// bit-manipulation shifts where it has them, 0 for the plain one; the
// widest the processor runs is picked at start. Returns the one now in use.
int hostMdecVlcLevel(int wanted);
// Second stage into width x height pixels of depth 15 (2 bytes) or 24 (3);
// depth 0 takes it from the command word. 0, or -1 for unusable arguments.
int hostMdecDecodeFrame(HostMdec* mdec, const uint32_t* data, int width, int height, int depth, void* out,
                        HostMdecStats* stats);
