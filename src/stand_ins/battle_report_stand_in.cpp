/*
 * Accepts battle reward changes without applying them; the tier table is null and adding a skill
 * returns 0.
 */
#include "stand_ins/battle_report_stand_in.h"

void battleReportRaiseStats(int32_t, int32_t) {}

const int32_t* battleReportTierExp() { return nullptr; }

void STFGTREP_addVaskrelExp(int32_t, int32_t, int32_t) {}
int32_t STFGTREP_addSkill(int32_t, int32_t) { return 0; }
void STFGTREP_learnSkill(int32_t, int32_t) {}
