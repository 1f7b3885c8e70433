// Stand-in for the stage timing log until the options system is built: off.
#pragma once

int stageTimingOn();
double stageTimingNowMs();
void stageTimingLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
