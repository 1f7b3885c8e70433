// What the key-script harness reads of the field: where the player stands and
// the field's four flags.
#pragma once

#include <cstdint>

// 1 and the player actor's position (pixels) when it exists, else 0.
int fieldPlayerPos(int32_t* x, int32_t* y);
// The field's frozen, menuOpen, busy and battleStarting flags into out; 1
// while the field task exists, else 0 with all four 0.
int fieldHarnessFlags(int32_t out[4]);
