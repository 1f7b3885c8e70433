#include "stand_ins/field_stand_in.h"

#include "field/field_actors.h"
#include "stand_ins/stand_in_calls.h"

void FIELDSTG_startEventBattle(int32_t index) { standInNote("FIELDSTG_startEventBattle %d", index); }

Task* FIELDSTG_createStoryEvents(void* owner) {
    standInNote("FIELDSTG_createStoryEvents");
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
Task* FIELDSTG_createFieldEffect(const Vec2* pos, int32_t kind) {
    standInNote("FIELDSTG_createFieldEffect %d %d %d", pos->x, pos->y, kind);
    return nullptr;
}
Task* FIELDSTG_createCutscene(int32_t kind) {
    standInNote("FIELDSTG_createCutscene %d", kind);
    return nullptr;
}
void FIELDSTG_playBattleTransition(Task* task, Task** children) { standInNote("FIELDSTG_playBattleTransition"); }
void* FIELDSTG_findHiddenSpot(const Vec2* pos, int32_t select) { return nullptr; }
void FIELDSTG_searchEventSpot() { standInNote("FIELDSTG_searchEventSpot"); }

Task* FIELDSTG_createActorIcon(Actor* player) { return nullptr; }
Task* FIELDSTG_createGauge(Actor* actor, const Vec2* pos) {
    standInNote("FIELDSTG_createGauge %d %d", pos->x, pos->y);
    return nullptr;
}
Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest) {
    standInNote("FIELDSTG_createLaunch");
    return nullptr;
}
void FIELDSTG_checkBattle() { standInNote("FIELDSTG_checkBattle"); }
Task* FIELDSTG_createHiddenSpots(int32_t markers) {
    standInNote("FIELDSTG_createHiddenSpots %d", markers);
    return nullptr;
}
void FIELDSTG_setHiddenSpotsState(int32_t state) { standInNote("FIELDSTG_setHiddenSpotsState %d", state); }
