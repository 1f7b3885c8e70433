// Reaching the script commands by number, and the small helpers stage
// scripts use: the screen position of a map point, a frame timer and the
// waits that move a step counter on once their condition holds.
#include "engine/gfx.h"
#include "field/field_events.h"

const ScriptCommand* FIELDSTG_findScriptCommand(int32_t id) {
    for (const ScriptCommand* c = FIELDSTG_scriptCommands; c->id != 0; c++)
        if (c->id == id) return c;
    return nullptr;
}

Task* FIELDSTG_createScriptCommand(int32_t id) {
    const ScriptCommand* c = FIELDSTG_findScriptCommand(id);
    return c && c->create ? c->create(id) : nullptr;
}

void FIELDSTG_handleScriptCommand(Task* task, int32_t id, int32_t sub, int32_t arg) {
    const ScriptCommand* c = FIELDSTG_findScriptCommand(id);
    if (c && c->handle) c->handle(task, sub, arg);
}

ScriptTimer FIELDSTG_scriptTimer = {0, 0, FIELDSTG_resetScriptTimer, FIELDSTG_findActor};
const ScriptHelpers FIELDSTG_scriptHelpers = {FIELDSTG_toScreenPos, FIELDSTG_waitScriptTime, FIELDSTG_waitAnimDone,
                                              FIELDSTG_waitWalkDone, FIELDSTG_clearScriptFlag};

void FIELDSTG_toScreenPos(Vec2* pos) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!layer) return;
    Vec2 scroll;
    layer->getScroll(layer, &scroll);
    pos->x -= scroll.x;
    pos->y -= scroll.y;
}

Actor* FIELDSTG_findActor(int32_t character) {
    return reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, character, -1));
}

void FIELDSTG_resetScriptTimer() {
    FIELDSTG_scriptTimer.time = 0;
    FIELDSTG_scriptTimer.active = 0;
}

void FIELDSTG_waitScriptTime(int32_t frames, int32_t* counter) {
    ScriptTimer& t = FIELDSTG_scriptTimer;
    if (frames != 0 && !t.active) {
        t.time = frames;
        t.active = 1;
    }
    t.time -= GFX.funcs.getFrameTime();
    if (t.time > 0) return;
    t.reset();
    (*counter)++;
}

// A missing actor never satisfies a wait: the counter stays.
void FIELDSTG_waitAnimDone(int32_t character, int32_t* counter) {
    Actor* a = FIELDSTG_findActor(character);
    if (a && a->isAnimDone(a)) (*counter)++;
}

void FIELDSTG_waitWalkDone(int32_t character, int32_t* counter) {
    Actor* a = FIELDSTG_findActor(character);
    if (a && !a->isWalking(a)) (*counter)++;
}

void FIELDSTG_clearScriptFlag() {
    Actor* a = FIELDSTG_findActor(1);
    if (!a) a = FIELDSTG_findActor(2);
    if (a) a->scriptFlag = 0;
}
