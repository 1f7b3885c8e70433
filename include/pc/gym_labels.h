// The gym's intensity labels: a stored label ends in a number that is
// replaced by the intensity's TP cost, right-aligned in the field the stored
// label reserves for it (the game's one-byte text: numerals 0x04-0x0D, a
// space the pair 0x01 0x01).
#pragma once

#include <cstdint>

// Writes `entry` (zero-terminated) with its trailing number replaced by
// `cost` into out; the length without the zero byte, or 0 when the entry
// is empty, ends in no numeral, or the result needs more than cap bytes.
int32_t gymLabelFormat(const uint8_t* entry, int32_t cost, uint8_t* out, int32_t cap);
