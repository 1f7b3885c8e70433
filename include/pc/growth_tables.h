// The battle report's growth tables as patchable tables: the experience and
// vital tiers, the random vital values and the stat and resistance gains.
// They are applied on every entry of the report, after its data is restored.
#pragma once

#include "pc/table_mods.h"

TmTable gameTableLevelExp();
TmTable gameTableVitalCuts();
TmTable gameTableVitalRandom();
TmTable gameTableStatGains();
TmTable gameTableResistGains();

// Registers the group's tables and forgets which were logged: the number registered.
int gameTablesRegisterReport();
// Applies the group's tables (changed rows logged with the word "row", once per run).
void gameTablesApplyReport();
