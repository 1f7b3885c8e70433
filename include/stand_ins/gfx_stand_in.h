// Stand-in for the graphics module's game clock until it is built: time 0.
#pragma once

#include <cstdint>

int32_t hostGetTime();
