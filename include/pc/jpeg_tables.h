// The example tables of the JPEG standard, shared by our encoder and decoder:
// quantisers in natural order, and Huffman tables as counts per code length
// (1-16) and symbol lists.
#pragma once

#include <cstdint>

extern const uint8_t kLumQ[64];
extern const uint8_t kChrQ[64];
extern const uint8_t kDcLumBits[16];
extern const uint8_t kDcChrBits[16];
extern const uint8_t kDcVals[12];
extern const uint8_t kAcLumBits[16];
extern const uint8_t kAcLumVals[162];
extern const uint8_t kAcChrBits[16];
extern const uint8_t kAcChrVals[162];
// For each zigzag position, the natural (row-major) index of its coefficient.
extern const uint8_t kZigzag[64];
