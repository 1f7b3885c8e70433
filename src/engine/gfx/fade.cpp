#include "engine/fade.h"

#include "engine/gfx.h"

namespace {

void drawFade(ScreenFade* f) {
    Layer* layer = GFX.funcs.getLayer(f->layerId);
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, f->depth);
    uint8_t* at = (uint8_t*)GFX.funcs.getPrim();
    POLY_F4* rect = (POLY_F4*)at;
    DR_TPAGE* mode = (DR_TPAGE*)(at + sizeof(POLY_F4));
    setPolyF4(rect);
    setSemiTrans(rect, 1);
    uint8_t g = (uint8_t)(f->level >> 8);
    setRGB0(rect, g, g, g);
    setXY4(rect, 0, 0, 320, 0, 0, 256, 320, 256);
    addPrim(ot, rect);
    setlen(mode, 1);
    mode->code[0] = (u_int)FADE_MODE_WORD;
    addPrim(ot, mode);
    GFX.funcs.setPrim(at + sizeof(POLY_F4) + sizeof(DR_TPAGE));
}

}  // namespace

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
    case TASK_LEAVING:
        drawFade(f);
        return;
    default:
        return;
    }
}
