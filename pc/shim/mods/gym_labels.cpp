// The gym's label formatter (see pc/gym_labels.h).
#include "pc/gym_labels.h"

#include <cstring>

namespace {

// Rewrites the number at the end of a label in the game's character codes so that it shows a given
// cost. The entry is split from its end into numerals, pairs of half spaces and a prefix; the
// prefix is kept and the cost is right-aligned in the old width, where a pair counts as one digit.
enum : uint8_t { NUMERAL_0 = 0x04, NUMERAL_9 = 0x0D, SPACE_HALF = 0x01 };
enum { COST_DIGITS_MAX = 10 };

bool isNumeral(uint8_t c) { return c >= NUMERAL_0 && c <= NUMERAL_9; }

}  // namespace

// Returns the length without the terminator, or 0 with out untouched when an argument is unusable,
// the entry does not end in a numeral, or cap is too small.
int32_t gymLabelFormat(const uint8_t* entry, int32_t cost, uint8_t* out, int32_t cap) {
    if (!entry || !out || cap < 0) return 0;
    const int32_t len = (int32_t)strlen((const char*)entry);
    if (len == 0) return 0;
    int32_t numStart = len;
    while (numStart > 0 && isNumeral(entry[numStart - 1])) numStart--;
    const int32_t numerals = len - numStart;
    if (numerals == 0) return 0;
    // Space pairs are counted backwards from the number, two bytes at a time;
    // a single byte left before the number is prefix, never half a space.
    int32_t prefixLen = numStart, pairs = 0;
    while (prefixLen >= 2 && entry[prefixLen - 1] == SPACE_HALF && entry[prefixLen - 2] == SPACE_HALF) {
        prefixLen -= 2;
        pairs++;
    }
    uint8_t digits[COST_DIGITS_MAX];
    int32_t digitCount = 0;
    uint32_t value = cost < 0 ? 0u : (uint32_t)cost;
    do {
        digits[digitCount++] = (uint8_t)(NUMERAL_0 + value % 10);
        value /= 10;
    } while (value && digitCount < COST_DIGITS_MAX);
    const int32_t width = pairs + numerals;
    int32_t outPairs = width - digitCount;
    // Two pairs and one numeral make a width of 3: a cost of 25 gets one pair, while 1000 works
    // out at -1 and still keeps one pair as a gap.
    if (outPairs <= 0) outPairs = pairs > 0 ? 1 : 0;
    const int64_t need = (int64_t)prefixLen + 2 * outPairs + digitCount + 1;
    if (need > cap) return 0;
    uint8_t* at = out;
    memcpy(at, entry, (size_t)prefixLen);
    at += prefixLen;
    for (int32_t i = 0; i < outPairs; i++) {
        *at++ = SPACE_HALF;
        *at++ = SPACE_HALF;
    }
    for (int32_t i = digitCount - 1; i >= 0; i--) *at++ = digits[i];
    *at = 0;
    return (int32_t)(need - 1);
}
