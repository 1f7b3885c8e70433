// The battle script task that plays a technique's, a hit's or a reaction's
// animation: the fields its creator sets before the task first runs. The
// interpreter's own fields follow these.
#pragma once

#include <cstdint>

#include "engine/task.h"

enum { BATTLE_SCRIPT_CHILDREN = 16, SCRIPT_HIT = 0, SCRIPT_MISS = 3 };

// hits[3], the final result.
enum { SCRIPT_STANDS = 1, SCRIPT_FALLS = 2, SCRIPT_MISSED = 3 };

struct BattleScript {
    Task task;
    int32_t enemy;    // the performer's side (0 or 16)
    int32_t index;    // script number in the performer's archive
    int32_t hits[4];  // 0-2 single hits (0 hit, 3 miss), 3 the final result
    int32_t stage;    // stage to switch to, -1 none
    int32_t effect;
    int32_t sound;
};
