#include "stand_ins/battle_report_stand_in.h"

void battleReportRaiseStats(int32_t, int32_t) {}

const int32_t* battleReportTierExp() { return nullptr; }
