#include "stand_ins/field_stand_in.h"

#include "field/field_actors.h"
#include "stand_ins/stand_in_calls.h"

void FIELDSTG_runChoice(Task* task, Task** children) {}

Task* FIELDSTG_createStoryEvents(void* owner) {
    standInNote("FIELDSTG_createStoryEvents");
    return nullptr;
}
Task* FIELDSTG_createTriggers() {
    standInNote("FIELDSTG_createTriggers");
    return nullptr;
}
Task* FIELDSTG_createFieldMenu(int32_t layerId, int32_t cursor) {
    standInNote("FIELDSTG_createFieldMenu %d %d", layerId, cursor);
    return nullptr;
}
Task* FIELDSTG_startEvent(int32_t id) {
    standInNote("FIELDSTG_startEvent %d", id);
    return nullptr;
}
Task* FIELDSTG_createFieldEffect(const Vec2* pos, int32_t kind) {
    standInNote("FIELDSTG_createFieldEffect %d %d %d", pos->x, pos->y, kind);
    return nullptr;
}
Task* FIELDSTG_createCutscene(int32_t kind) {
    standInNote("FIELDSTG_createCutscene %d", kind);
    return nullptr;
}

Task* FIELDSTG_createActorIcon(Actor* player) { return nullptr; }
Task* FIELDSTG_createTalkBox(Actor* speaker, int32_t entry) {
    standInNote("FIELDSTG_createTalkBox %d %d", speaker->task.key1, entry);
    return nullptr;
}
Task* FIELDSTG_askChoicePort() {
    standInNote("FIELDSTG_askChoicePort");
    return nullptr;
}
Task* FIELDSTG_createBalloon(Actor* actor, int32_t kind, int32_t anim, int32_t id) {
    standInNote("FIELDSTG_createBalloon %d %d %d", kind, anim, id);
    return nullptr;
}
Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest) {
    standInNote("FIELDSTG_createLaunch");
    return nullptr;
}
