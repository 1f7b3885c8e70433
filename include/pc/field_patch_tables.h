// The field's tables as patchable tables: the enemy rows the encounters
// share, the encounters themselves (staged as rows of enemy row numbers) and
// the battle rates. They are applied on every entry to the field, after its
// data is restored.
#pragma once

#include <cstdint>

#include "pc/table_mods.h"

TmTable gameTableFieldEnemies();
TmTable gameTableFieldEncounters();
TmTable gameTableBattleRates();

// Register: the number registered, logged flags cleared. Apply: the three in
// order; a patched encounter table is written back into the game's.
int gameTablesRegisterField();
void gameTablesApplyField();
// Creature id to name, for the labels (null: labels stay empty).
void gameTablesSetFighterNames(const char* (*name)(int32_t id));

// A valid enemy by name ("qzk:vaskrel/<id>" or "<mod>:<key>"), or -1.
int64_t gameEnemyByName(const char* name);
// 1 for 0 or a creature id that names a creature and is no partner form.
int gameEnemyIdOk(int64_t id);
// The game's own field encounters; mod encounters are numbered from there.
int32_t gameTablesEncounterCount();
