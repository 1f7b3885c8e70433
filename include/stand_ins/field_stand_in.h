// Stand-ins for the parts of the field not built yet: the field task and its
// stage call them at fixed points, each call is only noted, and each answers
// "none" (no task made, no character, no spot).
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"

// The update of the field's yes-or-no choice task: none runs yet.
void FIELDSTG_runChoice(Task* task, Task** children);

// The hub stage's start (mode 0x210).
Task* FIELDSTG_createStoryEvents(void* owner);
// The trigger slots the field creates on entry.
Task* FIELDSTG_createTriggers();
// The field-menu strip, an event by id, the warp's effect and cutscene.
Task* FIELDSTG_createFieldMenu(int32_t layerId, int32_t cursor);
Task* FIELDSTG_startEvent(int32_t id);
Task* FIELDSTG_createFieldEffect(const Vec2* pos, int32_t kind);
Task* FIELDSTG_createCutscene(int32_t kind);

// What actors start of later parts: the player's icon, a talk box for a
// text entry, the question's choice, a balloon and a launch.
struct Actor;
struct SlotDest;
Task* FIELDSTG_createActorIcon(Actor* player);
Task* FIELDSTG_createTalkBox(Actor* speaker, int32_t entry);
Task* FIELDSTG_askChoicePort();
Task* FIELDSTG_createBalloon(Actor* actor, int32_t kind, int32_t anim, int32_t id);
Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest);
