// Big-endian fields in bytes: the PNG, JPEG, MIDI and sound package formats'.
// They read or write at a pointer the caller has already checked against its
// buffer, as every one of those readers walks its chunks or segments with
// the length in hand.
#pragma once

#include <cstdint>
#include <vector>

inline uint16_t beU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t beU24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline uint32_t beU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | beU24(p + 1); }

inline void beSet16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void beSet24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    beSet16(p + 1, v);
}
inline void beSet32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    beSet24(p + 1, v);
}

// Appends a field to bytes being built.
inline void beAdd32(std::vector<uint8_t>* out, uint32_t v) {
    uint8_t b[4];
    beSet32(b, v);
    out->insert(out->end(), b, b + 4);
}
