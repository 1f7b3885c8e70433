// Reasons of refusals, formatted into the caller's buffer.
#include "pc/why_text.h"

#include <cstdarg>
#include <cstdio>

int whyFail(char* why, size_t cap, const char* fmt, ...) {
    if (why && cap) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(why, cap, fmt, ap);
        va_end(ap);
    }
    return -1;
}
