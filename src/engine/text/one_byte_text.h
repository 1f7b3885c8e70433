// How a text window reads the length of a one-byte text, shared with the
// string tables so that a text from the disc is checked the way it is read.
#pragma once

#include <cstddef>
#include <cstdint>

// The length of a one-byte text as a window reads it (control codes step over
// their arguments), or -1 when that reading runs past `avail` bytes.
long oneByteLengthWithin(const uint8_t* s, size_t avail);
