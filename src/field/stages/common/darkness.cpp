// The darkness of a room: while the lights are off a subtractive white quad
// over the whole screen blacks out everything the frame drew before it. The
// dark state lives in the game state, so a room left dark is dark again when
// the player comes back from a battle or the menu.
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_objects.h"
#include "libgpu.h"

namespace {

enum {
    FLICKER_UPDATES = 5,
    DARK_DEPTH = 6,
    SCREEN_W = 320,
    SCREEN_H = 256,
    SUBTRACT = 2,
    DARK_PAGE_X = 320,
    EVENT_LIT = 8000,
    EVENT_DARK = 8001,
    EVENT_FLICKER = 8002,
};

constexpr int32_t kSwitchSound = (int32_t)0x800410BD;

void drawDark() {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    uint8_t* at = static_cast<uint8_t*>(GFX.funcs.getPrim());
    if (!layer || !at) return;
    OT_TAG* ot = layer->getOtEntry(layer, DARK_DEPTH);
    if (!ot) return;
    DR_TPAGE* mode = reinterpret_cast<DR_TPAGE*>(at);
    POLY_F4* quad = reinterpret_cast<POLY_F4*>(mode + 1);
    SetDrawTPage(mode, 0, 1, getTPage(0, SUBTRACT, DARK_PAGE_X, 0));
    setPolyF4(quad);
    setSemiTrans(quad, 1);
    setRGB0(quad, 255, 255, 255);
    setXY4(quad, 0, 0, SCREEN_W, 0, 0, SCREEN_H, SCREEN_W, SCREEN_H);
    // Linked last, the mode setting is drawn first.
    addPrim(ot, quad);
    addPrim(ot, mode);
    GFX.funcs.setPrim(quad + 1);
}

}  // namespace

Task* stageCreateDarkness(int32_t id) { return createTaskWithId(stageUpdateDarkness, sizeof(StageTask), 0, id); }

void stageUpdateDarkness(Task* task, Task**) {
    if (task->state != TASK_RUNNING && task->state != TASK_LEAVING && task->state != TASK_DESTROY)
        task->setState(task, GAME.dark ? TASK_LEAVING : TASK_RUNNING);
    if (task->state == TASK_RUNNING) {
        GAME.dark = 0;
        if (!task->key1) return;
        if (task->substate != FLICKER_UPDATES) {
            task->nextSubstate(task);
            return;
        }
        task->key1 = 0;
        task->setState(task, TASK_LEAVING);
        SOUND.playSound(kSwitchSound);
        return;
    }
    if (task->state != TASK_LEAVING) return;
    GAME.dark = 1;
    drawDark();
}

void stageSwitchDarkness(int32_t id, int32_t event) {
    Task* t = TASK_REGISTRY.funcs.find(id, -1, -1);
    if (!t) return;
    const int32_t state = event == EVENT_DARK ? TASK_LEAVING : TASK_RUNNING;
    if (t->state != state) SOUND.playSound(kSwitchSound);
    t->setState(t, state);
    t->key1 = event == EVENT_FLICKER ? 1 : 0;
}
