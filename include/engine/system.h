// The game's own main function: the console services brought up in the
// console's order, then one pass of the frame loop per frame.
#pragma once

#include <cstdint>

#include "engine/task.h"

enum { STAGE_VRAM_SIZE = 512 * 1024 };

// The root of the running task tree (the mode task); null before the first
// frame and after the mode task has destroyed itself.
extern Task* ROOT_TASK;
// The display shift, 0 or 1 (1 at start): with 1 the screens lay out on their
// second row of places.
extern int32_t SHIFT_PAL_SCREEN;
// The stage memory buffer; its start doubles as the (black) boot image.
extern uint8_t STAGE_VRAM[STAGE_VRAM_SIZE];

// Never returns.
[[noreturn]] void pcGameMain();

// The two halves of pcGameMain, for callers that drive frames themselves.
void pcGameMainInit();
void pcGameMainFrame();
