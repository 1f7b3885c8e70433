// Reasons of refusals, formatted into the caller's buffer.
#include "pc/why_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Cuts the text to fit cap, and drops it when the buffer is null or cap is zero; the callers
// return the same value either way.
void put(char* why, size_t cap, const char* fmt, va_list ap) {
    if (why && cap) vsnprintf(why, cap, fmt, ap);
}

}  // namespace

int whyFail(char* why, size_t cap, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    put(why, cap, fmt, ap);
    va_end(ap);
    return -1;
}

int whyRefuse(char* why, size_t cap, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    put(why, cap, fmt, ap);
    va_end(ap);
    return 0;
}

// A positive held comes back negated, so 3 returns -3; zero or less returns 0.
int whyRefuseAfter(int held, char* why, size_t cap, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    put(why, cap, fmt, ap);
    va_end(ap);
    return held > 0 ? -held : 0;
}
