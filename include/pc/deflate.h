// Our own zlib-format compressor: hash-chain match search with one-step lazy
// matching, and a per-block choice of stored, fixed or dynamic Huffman coding.
#pragma once

#include <cstddef>
#include <cstdint>

// Growable byte buffer. A failed growth sets `bad`, keeps the contents and
// makes every later append a no-op, so the owner checks once at the end.
struct Buf {
    uint8_t* p;
    size_t n;
    size_t cap;
    int bad;
};

// Makes room for `extra` more bytes; 0, or -1 (and `bad` set) when it cannot.
int bufReserve(Buf* b, size_t extra);
void bufPut(Buf* b, const void* data, size_t n);
// Appends a big-endian u32: zlib's checksum, a PNG chunk's length and CRC.
void bufPutBe32(Buf* b, uint32_t v);
void bufFree(Buf* b);

// Appends a complete zlib stream of `n` bytes of `src` to `out`. Returns -1
// when a work buffer cannot be had; growth failures of `out` show as `bad`.
int deflateZlib(const uint8_t* src, size_t n, Buf* out);

// DEFLATE's length and distance codes (RFC 1951 3.2.5), shared by our compressors.
inline constexpr uint16_t kDeflateLBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t kDeflateLExt[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint8_t kDeflateDExt[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The distance code of a distance of 1 to 32768, and the first distance of a code.
inline int deflateDistCode(uint32_t dist) {
    if (dist <= 4) return int(dist) - 1;
    uint32_t x = dist - 1;
    int p = 31 - __builtin_clz(x);
    return 2 * p + int((x >> (p - 1)) & 1);
}

inline uint32_t deflateDistBase(int code) {
    if (code < 4) return uint32_t(code) + 1;
    int p = code / 2;
    return (uint32_t(2 | (code & 1)) << (p - 1)) + 1;
}
