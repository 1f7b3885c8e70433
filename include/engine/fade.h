// The screen fade: a task drawing one full-screen grey rectangle subtracted
// from the picture, its level moving to black or from black over a number of
// frames, then held until the task is destroyed.
#pragma once

#include <cstdint>

#include "engine/task.h"

enum { FADE_LEVEL_MAX = 0xFF00, FADE_MODE_WORD = (int32_t)0xE1000245 };

struct ScreenFade {
    Task task;
    int32_t layerId;
    int32_t depth;
    int32_t fadeIn;     // 0 darkens towards black, non-zero lightens from black
    int32_t level;      // 0 to 0xFF00; the grey is level >> 8
    int32_t levelStep;  // added each frame
    void (*start)(ScreenFade* fade, int32_t fadeIn, int32_t duration);
};

struct Layer;

// Links into entry `depth` of the layer a flat grey quad over (x0, y0)-(x1,
// y1) that is subtracted from the picture, with the draw-mode word that
// selects the subtraction ahead of it. Nothing without the layer.
void fadeDrawSubtractQuad(Layer* layer, int32_t depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t grey);
// Links the one-word draw-mode primitive FADE_MODE_WORD into the entry: what
// is linked there before it is drawn subtracted.
void fadeAddSubtractMode(void* otEntry);

// Not registered and without children; the caller puts it among its children.
ScreenFade* createScreenFade(int32_t layerId);
// A duration below 1 counts as 1: the fade reaches its end on the next frame;
// one above 0xFF00 counts as 0xFF00, so the level always moves.
void screenFadeStart(ScreenFade* fade, int32_t fadeIn, int32_t duration);
void updateScreenFade(Task* task, Task** children);
