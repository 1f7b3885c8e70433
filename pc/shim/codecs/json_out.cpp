// Appends to JSON documents held in a std::string.
#include "pc/json_out.h"

#include <cstdarg>
#include <cstdio>

// Measures first, then writes. The second pass needs its own argument list because the first
// consumes ap. Arguments must not point into *out, which is resized before they are read again.
void jsonAppendf(std::string* out, const char* fmt, ...) {
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const size_t at = out->size();
        out->resize(at + (size_t)n + 1);
        vsnprintf(&(*out)[at], (size_t)n + 1, fmt, again);
        out->resize(at + (size_t)n);
    }
    va_end(again);
}

void jsonAppendEscaped(std::string* out, const char* s) {
    for (; *s; s++) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
        // characters.
        const unsigned char c = (unsigned char)*s;
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back((char)c);
        } else if (c < 0x20) {
            jsonAppendf(out, "\\u%04x", c);
        } else {
            out->push_back((char)c);
        }
    }
}
