#include "stand_ins/field_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void FIELDSTG_startEventBattle(int32_t index) { standInNote("FIELDSTG_startEventBattle %d", index); }
void FIELDSTG_runChoice(Task* task, Task** children) {}

Task* FIELDSTG_createStoryEvents(void* owner) {
    standInNote("FIELDSTG_createStoryEvents");
    return nullptr;
}
Task* FIELDSTG_createMapObjects() {
    standInNote("FIELDSTG_createMapObjects");
    return nullptr;
}
Task* FIELDSTG_createTriggers() {
    standInNote("FIELDSTG_createTriggers");
    return nullptr;
}
void FIELDSTG_createParty(Task** actorSlots) { standInNote("FIELDSTG_createParty"); }
void FIELDSTG_createCharacters(Task** npcSlots) { standInNote("FIELDSTG_createCharacters"); }
Task* FIELDSTG_createCamera() {
    standInNote("FIELDSTG_createCamera");
    return nullptr;
}
Task* FIELDSTG_createFieldMenu(int32_t layerId, int32_t cursor) {
    standInNote("FIELDSTG_createFieldMenu %d %d", layerId, cursor);
    return nullptr;
}
Task* FIELDSTG_createInn(int32_t layerId) {
    standInNote("FIELDSTG_createInn %d", layerId);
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
void FIELDSTG_playBattleTransition(Task* task, Task** children) { standInNote("FIELDSTG_playBattleTransition"); }
int32_t fieldActorPlace(Task* actor, Vec2* pos, int32_t* kind, int32_t* dir) { return 0; }
void* FIELDSTG_findHiddenSpot(const Vec2* pos, int32_t select) { return nullptr; }
