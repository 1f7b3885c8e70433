// The RLEN run-length format, with every read and write bounded: mods supply
// such blocks, so neither the operations nor the declared size are trusted.
#include <cstring>

#include "engine/file.h"
#include "shared/le_bytes.h"

namespace {


// Length of the run of equal bytes at i, which must be below len. It stops at 127, the most seven
// bits hold, so 300 equal bytes become runs of 127, 127 and 46.
size_t runAt(const uint8_t* d, size_t len, size_t i) {
    size_t n = 1;
    while (i + n < len && d[i + n] == d[i] && n < 127) n++;
    return n;
}

}  // namespace

int rlenIsPacked(const uint8_t* block, size_t len) {
    return block && len >= RLEN_HEADER && leU32(block) == RLEN_MAGIC ? 1 : 0;
}

int32_t rlenDeclaredSize(const uint8_t* block, size_t len) {
    if (!rlenIsPacked(block, len)) return -1;
    uint32_t size = leU32(block + 4);
    // Compared unsigned, so a size with its top bit set is refused and does not turn negative.
    return size > (uint32_t)RLEN_MAX_SIZE ? -1 : (int32_t)size;
}

int64_t rlenDecode(const uint8_t* block, size_t len, uint8_t* out, size_t cap) {
    int32_t size = rlenDeclaredSize(block, len);
    if (size < 0) return -1;
    size_t room = (size_t)size < cap ? (size_t)size : cap;
    size_t s = RLEN_HEADER, o = 0;
    while (s < len) {
        uint8_t c = block[s++];
        if (c == 0) return (int64_t)o;
        size_t n = c & 0x7F;
        if (c & 0x80) {
            // o never exceeds room, so room - o cannot wrap.
            if (s >= len || n > room - o) return -1;
            // 0x80 repeats nothing: an empty block's buffer may be no buffer.
            const uint8_t value = block[s++];
            if (n) memset(out + o, value, n);
        } else {
            if (n > len - s || n > room - o) return -1;
            memcpy(out + o, block + s, n);
            s += n;
        }
        o += n;
    }
    // Only the end mark means success; running out of input is a failure.
    return -1;
}

// Worst case is all literals: one length byte per 127 bytes, rounded up, and the end mark.
size_t rlenEncodeBound(size_t len) { return RLEN_HEADER + len + len / 127 + 2; }

size_t rlenEncode(const uint8_t* data, size_t len, uint8_t* out, size_t cap) {
    if (cap < RLEN_HEADER + 1 || len > (size_t)RLEN_MAX_SIZE) return 0;
    memcpy(out, "RLEN", 4);
    leSet32(out + 4, (uint32_t)len);
    size_t o = RLEN_HEADER, i = 0;
    while (i < len) {
        size_t run = runAt(data, len, i);
        // A repeat takes two bytes, so shorter runs gain nothing and go into literals.
        if (run >= 3) {
            if (cap - o < 2) return 0;
            out[o++] = (uint8_t)(0x80 | run);
            out[o++] = data[i];
            i += run;
            continue;
        }
        // No run of 3 starts at i, so n reaches at least 1 and the length byte is never 0, which
        // would read as the end mark.
        size_t n = 0;
        while (i + n < len && n < 127 && runAt(data, len, i + n) < 3) n++;
        if (cap - o < n + 1) return 0;
        out[o++] = (uint8_t)n;
        memcpy(out + o, data + i, n);
        o += n;
        i += n;
    }
    if (cap - o < 1) return 0;
    out[o++] = 0;
    return o;
}
