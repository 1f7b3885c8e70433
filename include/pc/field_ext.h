// The field encounters mods add: the "<mod>:<key>" rows of every mod's
// tables/field_encounters.json, numbered after the game's own encounters.
#pragma once

#include <cstdint>

enum { FE_ROWS_MAX = 1024, FE_NAME_MAX = 95, FE_ENEMIES = 3, FE_BLOCKS = 12 };

struct FeEnemy {
    int32_t fighter, level, hp, mp, strength;
};

struct FeRow {
    char name[FE_NAME_MAX + 1];
    int32_t mod;                // load-order index of the mod
    FeEnemy enemy[FE_ENEMIES];  // an absent enemy is all zero
    int32_t ambushChance;
    int32_t kind;
    uint8_t blocks[FE_BLOCKS];  // the status blocks, 0 or 1
    int32_t vaskrelExp, exp, money;
};

struct FeHost {
    int32_t firstRow;                          // the game's number of encounter rows
    int64_t (*enemyByName)(const char* name);  // negative for a name that is no enemy
    int (*enemyIdOk)(int64_t id);
};

int fieldExtLoad(const FeHost* host);
void fieldExtReset();
int fieldExtCount();
int32_t fieldExtFirstRow();
const FeRow* fieldExtRow(int index);
int32_t fieldExtNumberOf(const char* name);
const char* fieldExtNameOf(int32_t number);
const char* fieldExtBlockName(int index);
