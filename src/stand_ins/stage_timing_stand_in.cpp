/*
 * Keeps stage timing off: the clock stays at 0.0 and log lines are dropped.
 */
#include "stand_ins/stage_timing_stand_in.h"

int stageTimingOn() { return 0; }
double stageTimingNowMs() { return 0.0; }
void stageTimingLog(const char* fmt, ...) {}
