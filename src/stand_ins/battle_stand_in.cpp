#include "stand_ins/battle_stand_in.h"

FighterCache FIGHTSTG_fighterCache;

void STFGTREP_raiseStats(int32_t partner, int32_t level) {}

int32_t STFGTREP_levelExp[4];
