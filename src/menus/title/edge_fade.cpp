// The edge fade: the title darkens from the screen's edges inward along a
// quarter sine over 30 updates while it leaves, and stays dark until the
// mode changes.
#include "menus/title.h"

#include "engine/fade.h"
#include "engine/gfx.h"
#include "libgte.h"

namespace {

// Lays semi-transparent triangles that meet at the screen's centre over the title's layer, with a
// strength taken from the time since the start. Starting sets substate 1, in which the tick works
// out a new level each update; the last one returns to substate 0 and sets the flag isDone
// reports. Drawing goes on in both substates, which holds the final level.
enum { FADE_UPDATES = 30, CENTRE_X = 160, CENTRE_Y = 120 };

}  // namespace

EdgeFadeTask* STQZTITL_startEdgeFadeTask() {
    EdgeFadeTask* fade = (EdgeFadeTask*)createTask(STQZTITL_tickEdgeFade, (int32_t)sizeof(EdgeFadeTask), 0);
    if (!fade) return nullptr;
    fade->start = STQZTITL_startEdgeFade;
    fade->isDone = STQZTITL_isEdgeFadeDone;
    return fade;
}

void STQZTITL_startEdgeFade(EdgeFadeTask* fade) {
    fade->done = 0;
    fade->time = 0;
    fade->task.setSubstate(&fade->task, 1);
}

int32_t STQZTITL_isEdgeFadeDone(EdgeFadeTask* fade) { return fade->done; }

void STQZTITL_tickEdgeFade(Task* task, Task**) {
    EdgeFadeTask* fade = (EdgeFadeTask*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            fade->level = 0;
            fade->time = 0;
            fade->done = 0;
            return;
        case TASK_RUNNING:
            if (task->substate == 1) {
                fade->level = (int16_t)STQZTITL_getEdgeFadeLevel(fade->time);
                if (++fade->time > FADE_UPDATES - 1) {
                    task->setSubstate(task, 0);
                    fade->done = 1;
                }
            }
            STQZTITL_drawEdgeFade(fade->level);
            return;
        default: return;
    }
}

// In rsin a quarter turn is 1024 and the value one is 4096. Time 15 gives angle 512, sine 2896, 21
// of 30 steps and so level 178.
int32_t STQZTITL_getEdgeFadeLevel(int32_t time) {
    if (time >= FADE_UPDATES) return 255;
    int32_t s = rsin(time * 1024 / FADE_UPDATES);
    int32_t v = s * FADE_UPDATES / 4096;
    return v * 255 / FADE_UPDATES;
}

void STQZTITL_drawEdgeFade(int32_t level) {
    Layer* layer = GFX.funcs.getLayer(TITLE_LAYER);
    if (!layer) return;
    OT_TAG* ot = layer->getOtEntry(layer, 0);
    uint8_t inner = (uint8_t)level;
    // The edge gets twice the centre's level, capped to fit a byte: level 100 gives 200, and 128
    // or more gives 255.
    uint8_t edge = (uint8_t)(2 * level < 255 ? 2 * level : 255);
    for (const EdgeLine& line : STQZTITL_edgeFadeLines) {
        POLY_G3* tri = (POLY_G3*)GFX.funcs.getPrim();
        setPolyG3(tri);
        setSemiTrans(tri, 1);
        setRGB0(tri, inner, inner, inner);
        setRGB1(tri, edge, edge, edge);
        setRGB2(tri, edge, edge, edge);
        setXY3(tri, CENTRE_X, CENTRE_Y, line.x1, line.y1, line.x2, line.y2);
        addPrim(ot, tri);
        GFX.funcs.setPrim(tri + 1);
    }
    // addPrim links each primitive ahead of the earlier ones, so what is added last is drawn
    // first; the mode must come after the loop to apply to the triangles.
    fadeAddSubtractMode(ot);
}
