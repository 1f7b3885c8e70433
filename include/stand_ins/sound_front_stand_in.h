// Stand-in for the engine's sound front, until it lands: a packed sound code
// played is only noted.
#pragma once

#include <cstdint>

void standInPlaySound(int32_t code);
