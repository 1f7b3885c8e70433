// Stand-in for the battle report: its stat raise at a new level and its
// table of level experience per tier, until the battle report exists.
#pragma once

#include <cstdint>

// Raises a partner's stats for reaching `level`; the stand-in changes nothing.
void battleReportRaiseStats(int32_t partner, int32_t level);
// The four-entry table of level experience; the stand-in has none (null).
const int32_t* battleReportTierExp();
