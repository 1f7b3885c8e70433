// Stand-in for the stage mods, until they exist: the mode range of mod
// stages, without any installed stage behind it.
#pragma once

#include <cstdint>

int msIsModMode(int32_t mode);
