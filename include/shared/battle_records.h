// The two records a battle shares with the modes around it: the set-up the
// field (or a key script, or a story event) fills before mode 0x0600, and the
// outcome the battle leaves for the after-battle report.
#pragma once

#include <cstdint>

struct BattleEnemy {
    int32_t fighter;
    int16_t level;
    int16_t hp;
    int16_t mp;
    int16_t strength;
};

struct BattleSetup {
    int32_t randomBattles;
    int32_t debugUpDown;
    int32_t debugLeftRight;
    int32_t stage;
    int32_t battle;
    int32_t music;
    BattleEnemy enemies[3];
    uint8_t ambushChance;
    uint8_t encounterKind;
    uint8_t blocks[12];
    int32_t hasPrize;
    int32_t prize;
    void (*clearGauges)();
    int16_t gauges[8];
};

struct BattlePartnerMarks {
    uint8_t fought;
    uint8_t used[3];
};

struct BattleResult {
    int16_t battle;
    int16_t item;
    int16_t member;
    BattlePartnerMarks partners[3];
};

extern BattleSetup BATTLE_SETUP;
extern BattleResult BATTLE_RESULT;
