// Stand-ins for the parts of the field not built yet: the field task and its
// stage call them at fixed points, each call is only noted, and each answers
// "none" (no task made, no character, no spot).
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"

void FIELDSTG_startEventBattle(int32_t index);

// The hub stage's start (mode 0x210).
Task* FIELDSTG_createStoryEvents(void* owner);
// The field-menu strip, the inn, the warp's effect and cutscene, and the
// battle transition.
Task* FIELDSTG_createFieldMenu(int32_t layerId, int32_t cursor);
// The strip's last pick, which the field menu (mode 0x1000) reads.
struct FieldMenuChoice {
    int32_t option;
    int32_t extra;
};
extern FieldMenuChoice FIELD_MENU_CHOICE;
// The strip stand-in has no rows to offer: in mode 0x1000 it cancels (back
// to GAME.fieldMode), in the field it makes nothing, unless a test has
// queued a pick for the next strip: then it stores the row and closes (in
// mode 0x1000) or asks for mode 0x1000 (in the field).
void standInFieldMenuPick(int32_t option);
Task* FIELDSTG_createInn(int32_t layerId);
Task* FIELDSTG_createFieldEffect(const Vec2* pos, int32_t kind);
Task* FIELDSTG_createCutscene(int32_t kind);
void FIELDSTG_playBattleTransition(Task* task, Task** children);
// The hidden spot within reach of a point (select 0: any), or null.
void* FIELDSTG_findHiddenSpot(const Vec2* pos, int32_t select);
// A script's search of the stage's event spots.
void FIELDSTG_searchEventSpot();

// What actors start of later parts: the player's icon, the gauge, a launch,
// the battle step counter and the hidden spots task (and its search state).
struct Actor;
struct SlotDest;
Task* FIELDSTG_createActorIcon(Actor* player);
Task* FIELDSTG_createGauge(Actor* actor, const Vec2* pos);
Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest);
void FIELDSTG_checkBattle();
Task* FIELDSTG_createHiddenSpots(int32_t markers);
void FIELDSTG_setHiddenSpotsState(int32_t state);
