// Touch input in the running program: the one touch state and its lock, the
// SDL event watch that feeds fingers to the options screen, the on-screen pad
// and the picture tap, the pad word merge, options actions from pad presses,
// the on-screen controller drawn through the overlay hook, and the three
// touch rows of the options screen.
#pragma once

#include <cstdint>

#include "pc/overlay_hook.h"
#include "pc/touch_model.h"

void touchInit();
void touchRowsInit();
uint16_t touchPadMerge(uint16_t* buttons);
int touchShown();
TrRouter* touchRouter();
void touchMenuLayout(const TmLayout* layout);
void touchTextArm(int kind, uint32_t key);
int touchTextTake();
void touchHarnessTap(int frameX, int frameY);
// The overlay hook, and the shapes it draws handed to `emit` (tests record them).
void touchOverlayDraw();
void touchOverlayShapes(void (*emit)(const PsyXOverlayShape* shape));
// The effective mode (0 off, 1 on, 2 auto) after QZK_TOUCH.
int touchMode();
// Removes the watch and the hook and forgets everything (tests).
void touchShutdown();
