// Stand-in for reading video memory back until the graphics kit provides it:
// answers -1, nothing read.
#pragma once

#include <cstdint>

int standInReadVram(int x, int y, int w, int h, uint16_t* out);
