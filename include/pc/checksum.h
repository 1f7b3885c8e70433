// CRC-32 (the polynomial of PNG, zlib and most containers) and Adler-32.
// Both tables are built at compile time, so every thread may call these at once.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC-32: pass 0 for the first piece, then the previous result.
uint32_t crc32Update(uint32_t crc, const void* data, size_t n);
inline uint32_t crc32Of(const void* data, size_t n) { return crc32Update(0, data, n); }

// Continues an Adler-32: pass 1 for the first piece, then the previous result.
uint32_t adler32Update(uint32_t adler, const void* data, size_t n);
inline uint32_t adler32Of(const void* data, size_t n) { return adler32Update(1, data, n); }
