// The key-script harness runner: once a frame the pad pipeline hands it
// control, and it fires armed warps, modes and battles at the first menu,
// opens the options screen, walks the script's steps, plays the battle press
// schedule and ends the run by the script's rules. It acts only through the
// injected button, mode requests and writes to the game state before a mode
// starts.
#pragma once

#include <cstdint>

#include "engine/task.h"

struct TextWindow;

enum { PAD_WAIT_LIMIT = 900, PAD_CONTROLS_WAIT = 150 };

// Runner state (one harness per process).
extern int padPhase, padTimer, padIndex, padBarrierMode, padBarrierTimer;
extern int padBattleFireFrame, padModeFired, padWarpFired;
extern int padBattleScheduleIndex, padBattleSchedulePhase;
extern int padIdleSeen, padPressSeen;
extern Task* padRootTask;

void pcBootPadRootTask(Task* task);
void padFakeKey(uint16_t bit, int down);
// Asks the battle fire to fire at the next frame whatever the mode (the
// language steps' battle after a language change).
void padForceBattle();

void padSettleSnapshot();
void padPrint(int32_t frame);
void padWarpFire(int32_t frame);
void padBattleFire(int32_t frame);
void padModeFire(int32_t frame);
void padControlsFire();
void padRunScript();
void padBattleScheduleRun(int32_t frame);
void padUntilRun();
// 1 while padRunScript has work: a script is armed and not finished.
int padScriptRunning();

TextWindow* padPausedWindow(int* paused, int* windows, int* kind);
// The button a paused window answers: its own wait button at a marker (kind
// 1), Cross for a page.
uint16_t padWindowButton(const TextWindow* w, int kind);
void padPrintWindowStates();
uint16_t padLogicalIndexToRaw(int logical);
void padSeedPartner();
void padApplyFlags();
int padBarrierReady(int kind);
int padCondReady(int cond);
int padSettled(int32_t frame);
uint16_t padWrapPressed(int32_t port);
uint16_t padWrapRepeated(int32_t port);

extern "C" int __wrap_PadChkVsync();

// Forgets the runner's state and gives the pad its own operations back (tests).
void padHarnessReset();
void padHarnessFireReset();

// The game mode's upper byte: the family a mode belongs to.
inline int padModeHigh(int mode) { return (mode >> 8) & 0xFF; }
