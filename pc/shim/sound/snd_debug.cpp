/*
 * Prints sound debug lines to stderr if SND_DEBUG is set at the first check, cutting each message
 * to 511 characters.
 */
#include "pc/snd_debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

bool sndDebugOn() {
    static const bool on = getenv("SND_DEBUG") != nullptr;
    return on;
}

void sndDebugLine(const char* fmt, ...) {
    if (!sndDebugOn()) return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    fprintf(stderr, "snd: %s", line);
}
