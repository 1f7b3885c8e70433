// Building JSON documents in a std::string: printf-style appends and string
// bodies escaped so that disc or mod names can never break the document.
#pragma once

#include <string>

void jsonAppendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends s as the inside of a JSON string: quotes, backslashes and control
// bytes escaped.
void jsonAppendEscaped(std::string* out, const char* s);
