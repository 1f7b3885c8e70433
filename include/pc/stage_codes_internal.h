// Shared by the stage code list and script readers: hex words and the error
// text every reader fills.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads "0xHHHH" or "HHHH" (1 to 8 hex digits, nothing after) into *v when it
// is at most max; 1, else 0.
int scParseHex(const char* s, uint32_t max, uint32_t* v);
// Formats the reason into err (errCap bytes) and returns -1.
int scFail(char* err, size_t errCap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
