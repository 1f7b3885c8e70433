#include "pc/checksum.h"
#include "shared/le_bytes.h"

#include <array>

namespace {

// Slicing by four bytes: table 0 is the plain byte table, table k advances a
// byte k positions further.
constexpr std::array<std::array<uint32_t, 256>, 4> makeCrcTables() {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++)
        for (int k = 1; k < 4; k++) t[k][i] = t[0][t[k - 1][i] & 0xFF] ^ (t[k - 1][i] >> 8);
    return t;
}

constexpr auto crcTable = makeCrcTables();

}  // namespace

uint32_t crc32Update(uint32_t crc, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~crc;
    while (n >= 4) {
        c ^= leU32(p);
        c = crcTable[3][c & 0xFF] ^ crcTable[2][(c >> 8) & 0xFF] ^ crcTable[1][(c >> 16) & 0xFF] ^ crcTable[0][c >> 24];
        p += 4;
        n -= 4;
    }
    while (n--) c = crcTable[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t adler32Update(uint32_t adler, const void* data, size_t n) {
    // 5552 is the longest run whose sums cannot overflow 32 bits before the
    // modulo is taken.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (n > 0) {
        size_t k = n < 5552 ? n : 5552;
        n -= k;
        while (k >= 8) {
            s1 += p[0]; s2 += s1; s1 += p[1]; s2 += s1; s1 += p[2]; s2 += s1; s1 += p[3]; s2 += s1;
            s1 += p[4]; s2 += s1; s1 += p[5]; s2 += s1; s1 += p[6]; s2 += s1; s1 += p[7]; s2 += s1;
            p += 8;
            k -= 8;
        }
        while (k--) { s1 += *p++; s2 += s1; }
        s1 %= 65521;
        s2 %= 65521;
    }
    return s2 << 16 | s1;
}
