// Stand-in for the mod stage registry's mode lookup, until it exists: no mod
// stage owns any mode.
#pragma once

#include <cstdint>

struct ModStageStart {
    int32_t x, y;  // pixels
    int32_t dir;
};

const ModStageStart* msByMode(int32_t mode);
