// The field's encounter and enemy tables read from the player's disc through
// the table finder: the encounters by their shape, the enemies through the
// encounters' pointers and the fighters of the battle table (file 463).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "field/encounters.h"
#include "pc/disc_finder.h"

enum { ENCOUNTER_DISC_ROW = 28, ENEMY_DISC_ROW = 12 };

// The description the finder looks for; its check reads the fighter ids
// given to efSetFighters.
const DfTable* efEncounterTable();
// The creature ids of the battle table's records (70 bytes each, up to id 0)
// in bytes; the encounter check takes an enemy's fighter only from these.
void efSetFighters(const uint8_t* battleTable, size_t len);
// Decodes the encounters at `at` of file, and the enemy table their pointers
// lead to (its offset into *enemiesAt): 1, or 0 with the reason.
int efDecode(const uint8_t* file, size_t len, size_t at, FieldEncRow* rows, BattleEnemy* enemies, size_t* enemiesAt,
             char* why, size_t cap);
// Start-up, after the game tables: finds both tables (place cached in
// cacheDir, may be null), reports them on the "data" channel and installs
// them. 1 when installed; else one line on standard error.
int pcEncountersInit(const char* cacheDir);
// The tables the last pcEncountersInit installed (FIELD_ENCOUNTERS and
// FIELD_ENEMIES rows): 1, or 0 with both null.
int pcFoundEncounters(const FieldEncRow** rows, const BattleEnemy** enemies);
