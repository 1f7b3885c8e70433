/*
 * Darkens the screen by subtracting a grey quad from what is already drawn. A fade is a task that
 * draws nothing until screenFadeStart gives it a direction and a duration; its update then moves
 * the level by one step a call and draws the quad. At the end it enters the leaving state but goes
 * on drawing the final level.
 */
#include "engine/fade.h"

#include "engine/gfx.h"

namespace {

void drawFade(ScreenFade* f) {
    // The level carries 8 fraction bits; its upper byte is the grey that is subtracted.
    fadeDrawSubtractQuad(GFX.funcs.getLayer(f->layerId), f->depth, 0, 0, 320, 256, (uint8_t)(f->level >> 8));
}

}  // namespace

void fadeAddSubtractMode(void* otEntry) {
    DR_TPAGE* mode = (DR_TPAGE*)GFX.funcs.getPrim();
    setlen(mode, 1);
    mode->code[0] = (u_int)FADE_MODE_WORD;
    addPrim((OT_TAG*)otEntry, mode);
    GFX.funcs.setPrim(mode + 1);
}

void fadeDrawSubtractQuad(Layer* layer, int32_t depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t grey) {
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, depth);
    POLY_F4* rect = (POLY_F4*)GFX.funcs.getPrim();
    setPolyF4(rect);
    setSemiTrans(rect, 1);
    setRGB0(rect, grey, grey, grey);
    setXY4(rect, x0, y0, x1, y0, x0, y1, x1, y1);
    addPrim(ot, rect);
    GFX.funcs.setPrim(rect + 1);
    // Added after the quad, the mode command lands in front of it in the entry and so takes effect
    // first.
    fadeAddSubtractMode(ot);
}

ScreenFade* createScreenFade(int32_t layerId) {
    ScreenFade* f = (ScreenFade*)createTask(updateScreenFade, (int32_t)sizeof(ScreenFade), 0);
    if (!f) return nullptr;
    f->layerId = layerId;
    f->start = screenFadeStart;
    return f;
}

void screenFadeStart(ScreenFade* f, int32_t fadeIn, int32_t duration) {
    if (duration < 1) duration = 1;
    if (duration > FADE_LEVEL_MAX) duration = FADE_LEVEL_MAX;  // a step of 0 would never end
    f->task.setState(&f->task, TASK_RUNNING);
    f->task.setSubstate(&f->task, 1);
    f->fadeIn = fadeIn;
    f->level = fadeIn ? FADE_LEVEL_MAX : 0;
    // The division drops the remainder, and the end tests need the level to pass its limit, not
    // just reach it. A fade therefore takes at least one update more than duration.
    f->levelStep = (fadeIn ? -FADE_LEVEL_MAX : FADE_LEVEL_MAX) / duration;
}

void updateScreenFade(Task* task, Task**) {
    ScreenFade* f = (ScreenFade*)task;
    switch (task->state) {
    case TASK_FIRST:
        task->setState(task, TASK_RUNNING);
        return;
    case TASK_RUNNING:
        if (task->substate != 1) return;
        f->level += f->levelStep;
        if (!f->fadeIn && f->level > FADE_LEVEL_MAX) {
            f->level = FADE_LEVEL_MAX;
            task->setState(task, TASK_LEAVING);
        } else if (f->fadeIn && f->level < 0) {
            f->level = 0;
            task->setState(task, TASK_LEAVING);
        }
        drawFade(f);
        return;
    // Keeps the last level on screen, so a finished fade-out stays dark while the task remains in
    // this state.
    case TASK_LEAVING:
        drawFade(f);
        return;
    default:
        return;
    }
}
