// The mods' named variables (up to 4096 s32 values, names of 1 to 120
// characters; a name never set reads 0) and the battle outcomes that set them.
#pragma once

#include <cstdint>

int32_t pcExtVarGet(const char* name);
// 0, or -1 (logged once on channel "state") when the write is lost.
int pcExtVarSet(const char* name, int32_t value);
// Variables with a non-zero value, in the order they were first set.
int pcExtVarCount();
const char* pcExtVarNameAt(int i);
void pcExtVarsReset();

void pcCardBattleBegin(int32_t opponent);
void pcCardBattleEnd(int32_t won);
void pcFieldBattleBegin(const char* key);
void pcFieldBattleEnd(int32_t won);
