// Stand-in for the mods' variables, until the save extension chunks exist.
#pragma once

#include <cstdint>

void pcExtVarsReset();

// The battles the mods' variables record; nothing is recorded yet.
void pcCardBattleBegin(int32_t opponent);
void pcCardBattleEnd(int32_t won);
void pcFieldBattleEnd(int32_t won);
