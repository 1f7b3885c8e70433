// Stand-in for the battle report: its stat raise at a new level and its
// table of level experience per tier, until the battle report exists.
#pragma once

#include <cstdint>

// Raises a partner's stats for reaching `level`; the stand-in changes nothing.
void battleReportRaiseStats(int32_t partner, int32_t level);
// The four-entry table of level experience; the stand-in has none (null).
const int32_t* battleReportTierExp();
// The report's level-up services that seed a partner form: the stand-in adds
// no experience and has no new skill (addSkill answers 0).
void STFGTREP_addVaskrelExp(int32_t partner, int32_t form, int32_t exp);
int32_t STFGTREP_addSkill(int32_t partner, int32_t form);
void STFGTREP_learnSkill(int32_t partner, int32_t form);
