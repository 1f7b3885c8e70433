// Stand-ins for the parts of the field not built yet: the field task and its
// stage call them at fixed points, each call is only noted, and each answers
// "none" (no task made, no character, no spot).
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"

// What actors start of later parts: the player's icon and a launch.
struct Actor;
struct SlotDest;
Task* FIELDSTG_createActorIcon(Actor* player);
Task* FIELDSTG_createLaunch(Actor* actor, SlotDest* dest);
