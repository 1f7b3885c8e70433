// The reason a refusing routine hands back: formatted into the caller's
// buffer (when it gave one), for routines that answer -1 on failure.
#pragma once

#include <cstddef>

// Writes the reason into why (room cap; nothing when why is null or cap 0); -1.
int whyFail(char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
