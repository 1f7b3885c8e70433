/*
 * Records the start and end of battles with their one argument; resetting the variables does
 * nothing.
 */
#include "stand_ins/mod_variables_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void pcExtVarsReset() {}
void pcCardBattleBegin(int32_t opponent) { standInNote("pcCardBattleBegin %d", opponent); }
void pcCardBattleEnd(int32_t won) { standInNote("pcCardBattleEnd %d", won); }
void pcFieldBattleEnd(int32_t won) { standInNote("pcFieldBattleEnd %d", won); }
