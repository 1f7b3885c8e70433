// Stand-in for the pad engine's logical buttons, until the pad engine lands:
// nothing is pressed unless a test presses it.
#pragma once

#include <cstdint>

// 1 when logical button `logical` (0-15) was newly pressed on `pad` this frame.
int32_t standInPadNewlyPressed(int32_t pad, int32_t logical);
// Tests: the logical buttons (bit n = logical n) newly pressed on pad 0 until
// the next call.
void standInPadPress(uint32_t logicalMask);
