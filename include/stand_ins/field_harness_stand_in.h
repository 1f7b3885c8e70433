// Stand-in for the field records the key-script harness reads, until the
// field's encounters exist: no encounter or enemy table.
#pragma once

#include <cstdint>

#include "shared/battle_records.h"

// One row of the field's encounter table as the harness copies it into a
// battle set-up: its ambush chance, kind, block bytes and three enemy rows.
struct FieldEncounter {
    uint8_t ambushChance;
    uint8_t kind;
    uint8_t blocks[12];
    int32_t enemies[3];  // rows of the field's enemy table
};

// 1 and the row when the field's table has it; the stand-in has none.
int fieldEncounterRead(int32_t index, FieldEncounter* out);
int fieldEnemyRead(int32_t index, BattleEnemy* out);
