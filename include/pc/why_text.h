// The reason a refusing routine hands back: formatted into the caller's
// buffer (when it gave one), for routines that answer -1 on failure, or 0
// (the checks that answer 1 when a thing holds).
#pragma once

#include <cstddef>

// Writes the reason into why (room cap; nothing when why is null or cap 0); -1.
int whyFail(char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The same for the checks that answer 1 or 0; 0.
int whyRefuse(char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The same for the table finder's checks, which answer how near a place came:
// -held, `held` being how many of the place's rows or properties held first.
int whyRefuseAfter(int held, char* why, size_t cap, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
