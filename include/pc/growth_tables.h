// The battle report's growth tables as patchable tables: the partners'
// evolution lists, the experience and vital tiers, the random vital values and the stat and resistance gains.
// They are applied on every entry of the report, after its data is restored.
#pragma once

#include <cstdint>

#include "pc/table_mods.h"

struct PcEvolution;

TmTable gameTableEvolutions();
TmTable gameTableLevelExp();
TmTable gameTableVitalCuts();
TmTable gameTableVitalRandom();
TmTable gameTableStatGains();
TmTable gameTableResistGains();

// Registers the group's tables and forgets which were logged: the number registered.
int gameTablesRegisterReport();
// Applies the group's tables (changed rows logged with the word "row", once per
// run). With a patch of the evolutions, each partner's 44 patched rules go over
// the first 44 of the extended list `extendedList` gives for it (the list that
// also holds the rules of mods), unless that is the disc's list itself.
typedef const PcEvolution* (*PcExtendedEvolutions)(int32_t partner, const PcEvolution* original);
void gameTablesApplyReport(PcExtendedEvolutions extendedList = nullptr);
