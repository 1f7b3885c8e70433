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
void bufFree(Buf* b);

// Appends a complete zlib stream of `n` bytes of `src` to `out`. Returns -1
// when a work buffer cannot be had; growth failures of `out` show as `bad`.
int deflateZlib(const uint8_t* src, size_t n, Buf* out);
