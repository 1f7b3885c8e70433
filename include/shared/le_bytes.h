// Little-endian fields in bytes: the disc's, the saves' and our own files'.
// The plain forms read or write at a pointer the caller has already checked;
// the bounded forms take the buffer's size and report a field that does not
// fit instead of touching a byte past it, for reads of outside input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline uint16_t leU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline int16_t leS16(const uint8_t* p) { return int16_t(leU16(p)); }
inline uint32_t leU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t leS32(const uint8_t* p) { return int32_t(leU32(p)); }
inline uint64_t leU64(const uint8_t* p) { return leU32(p) | uint64_t(leU32(p + 4)) << 32; }

inline void leSet16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void leSet32(uint8_t* p, uint32_t v) {
    leSet16(p, v);
    leSet16(p + 2, v >> 16);
}
inline void leSet64(uint8_t* p, uint64_t v) {
    leSet32(p, uint32_t(v));
    leSet32(p + 4, uint32_t(v >> 32));
}

// Appends a field to bytes being built.
inline void leAdd16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
inline void leAdd32(std::vector<uint8_t>* out, uint32_t v) {
    leAdd16(out, v);
    leAdd16(out, v >> 16);
}

// Bounded reads: false, and *out untouched, when the field at `at` does not
// lie wholly within `size` bytes.
inline bool leFits(size_t size, size_t at, size_t width) { return at <= size && width <= size - at; }
inline bool leRead16(const uint8_t* buf, size_t size, size_t at, uint16_t* out) {
    if (!buf || !leFits(size, at, 2)) return false;
    *out = leU16(buf + at);
    return true;
}
inline bool leRead32(const uint8_t* buf, size_t size, size_t at, uint32_t* out) {
    if (!buf || !leFits(size, at, 4)) return false;
    *out = leU32(buf + at);
    return true;
}
