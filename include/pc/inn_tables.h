// The inns' prices and names as a patchable table, set once at start.
#pragma once

#include "pc/table_mods.h"

TmTable gameTableInns();
// Registers the inns (the 21 rows before the default one), applies them at
// once and logs changed rows with the word "mode": 1 when registered.
int gameTablesRegisterInns();
// The name of an entry of the inn text file, for the reference file's labels.
void gameTablesSetInnNames(const char* (*name)(int32_t entry));
