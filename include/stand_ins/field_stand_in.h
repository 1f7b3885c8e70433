// Stand-ins for the parts of the field not built yet: the field task and its
// stage call them at fixed points, each call is only noted, and each answers
// "none" (no task made, no character, no spot).
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"

void FIELDSTG_startEventBattle(int32_t index);
// The update of the field's yes-or-no choice task: none runs yet.
void FIELDSTG_runChoice(Task* task, Task** children);

// The hub stage's start (mode 0x210).
Task* FIELDSTG_createStoryEvents(void* owner);
// The children the field creates on entry: map objects, triggers, the party
// (into the four actor slots), the stage's characters (into the 64 slots)
// and the camera.
Task* FIELDSTG_createMapObjects();
Task* FIELDSTG_createTriggers();
void FIELDSTG_createParty(Task** actorSlots);
void FIELDSTG_createCharacters(Task** npcSlots);
Task* FIELDSTG_createCamera();
// The field-menu strip, the inn, an event by id, the warp's effect and
// cutscene, and the battle transition.
Task* FIELDSTG_createFieldMenu(int32_t layerId, int32_t cursor);
Task* FIELDSTG_createInn(int32_t layerId);
Task* FIELDSTG_startEvent(int32_t id);
Task* FIELDSTG_createFieldEffect(const Vec2* pos, int32_t kind);
Task* FIELDSTG_createCutscene(int32_t kind);
void FIELDSTG_playBattleTransition(Task* task, Task** children);
// An actor's place: position in 1/256 pixel, kind and direction; 0 when the
// actor is not known.
int32_t fieldActorPlace(Task* actor, Vec2* pos, int32_t* kind, int32_t* dir);
// The hidden spot within reach of a point (select 0: any), or null.
void* FIELDSTG_findHiddenSpot(const Vec2* pos, int32_t select);
