// A sprite animation's place in its frame list: the row shown and the time
// left on it.
#pragma once

#include <cstdint>

struct AnimState {
    int16_t index;
    int16_t timer;
};

// One row of a frame list: the frame (or palette row) and how long it shows.
struct AnimFrame {
    int16_t frame;
    int16_t duration;
};
