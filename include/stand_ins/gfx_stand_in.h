// Stand-in for the GFX module (layers, frame drawing and pacing), until it
// exists.
#pragma once

#include <cstdint>

#include "engine/task.h"

// Non-zero at 60 Hz.
int32_t standInNtscMode();
void standInGfxReset();
void standInGfxStartVSync();
void standInGfxSetDisplayMode(int32_t w, int32_t h, int32_t hires, int32_t interlace);
// The first of the two display environments.
const void* standInGfxFirstDispEnv();
void standInGfxFreePrimBuffers();
void standInGfxDrawFrame(Task* root);
// The game clock in whole frames of game time.
int32_t hostGetTime();
// The 60 Hz ticks the last frame took.
int32_t hostGetFrameTime();
