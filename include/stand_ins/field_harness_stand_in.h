// Stand-in for the field records the key-script harness reads, until the
// field exists: no player actor, no field flags.
#pragma once

#include <cstdint>

#include "field/encounters.h"
// 1 and its position (pixels) when the player actor exists.
int fieldPlayerPos(int32_t* x, int32_t* y);
// The field's frozen, menuOpen, busy and battleStarting flags; 0 without a field.
int fieldHarnessFlags(int32_t out[4]);
// Tests put a player actor on the stage (exists 0 removes it).
void fieldHarnessStandInSetPlayer(int exists, int32_t x, int32_t y);
