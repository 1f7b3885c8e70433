// Stand-in for the battle: its fighter cache record, which the task runner
// drops when it has gone stale, until the battle exists.
#pragma once

#include <cstdint>

struct FighterCache {
    int32_t id;
    int32_t isEnemy;
    int32_t index;
    int32_t kind;
    void* partnerInfo;
    void* enemyInfo;
};

extern FighterCache FIGHTSTG_fighterCache;
