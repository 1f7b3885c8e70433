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
// Records the process start, for the first frame's line.
void stageTimingBoot();
// The recorded start in stageTimingNowMs terms; -1 when not recorded.
double stageTimingBootMs();

// The per-frame timing probe (frame = the graphics frame counter / 256):
// stage changes, tasks appearing, the first playable frame and, at the higher
// levels, the end of the run and the exit probe. 1 to end the run.
int stageTimingFrame(int frame);
// QZK_EXIT_COUNT's first figure 1 to 9, else 1; QZK_EXIT_SETTLE's leading
// number, or 30 when absent or 0.
int exitCount();
int exitProbeSettle();
// The first live task running `update`, not being destroyed; null when none.
struct Task;
Task* findModeTask(void (*update)(Task*, Task**));
// Forgets the probe's marks (tests).
void stageProbeReset();

// Forgets the level and the first line's time, so the environment is read
// again (tests).
void stageTimingReset();
