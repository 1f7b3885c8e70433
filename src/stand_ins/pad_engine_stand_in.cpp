/*
 * Answers pad 0's button queries from one mask, which stays set until standInPadPress replaces it.
 */
#include "stand_ins/pad_engine_stand_in.h"

namespace {
uint32_t pressedOnPad0 = 0;
}  // namespace

int32_t standInPadNewlyPressed(int32_t pad, int32_t logical) {
    if (pad != 0 || logical < 0 || logical > 15) return 0;
    return (int32_t)((pressedOnPad0 >> logical) & 1u);
}

void standInPadPress(uint32_t logicalMask) { pressedOnPad0 = logicalMask; }
