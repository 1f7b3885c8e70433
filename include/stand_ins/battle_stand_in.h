// Stand-in for the battle until it exists: its fighter cache record, which
// the task runner drops when it has gone stale, and the battle report's
// level-up that developer seeding runs.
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

// The battle report's stat raise for a partner reaching a level: nothing is
// raised until the battle report exists.
void STFGTREP_raiseStats(int32_t partner, int32_t level);
// The battle report's experience per level tier (levels 2-4, 5-19, 20-39,
// 40-99), added to the cubic part of a level threshold; zeros until the
// battle report's data is read from the disc.
extern int32_t STFGTREP_levelExp[4];
