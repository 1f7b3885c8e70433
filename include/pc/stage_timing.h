// Stage timing: how long stages, file reads and the file cache take, logged
// on the "stage" channel when QZK_STAGE_TIMING is set or that channel traces.
#pragma once

// The level of QZK_STAGE_TIMING, read once: 0 when unset, empty or beginning
// with "0"; 2 or 3 when it begins with that figure; 1 otherwise.
int stageTimingLevel();
// 1 when the level is above 0 or the "stage" channel is at trace level.
int stageTimingOn();
// Milliseconds of the monotonic clock (processor time when it is missing).
double stageTimingNowMs();
// One "[stage] t=<ms since the first timing line> f=<frame> " line with the
// formatted text; callers test stageTimingOn first.
void stageTimingLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Forgets the level and the first line's time, so the environment is read
// again (tests).
void stageTimingReset();
