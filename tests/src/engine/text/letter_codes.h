// The font's codes of the letters A to E, the few letters the text tests write.
#pragma once

#include <cstdint>

enum : uint8_t { A = 14, B = 15, C = 16, D = 17, E = 18 };
