// Stand-in for the disc picker until it exists.
#pragma once

#include <cstddef>

int dpPlayerStart(char* out, size_t room);
int dpToolDisc(const char* imagePath, char* out, size_t room);
