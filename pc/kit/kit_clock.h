// The kit's clock: seconds since start, standing still while suspended, and
// the frame period of the video mode.
#pragma once

double kitClockNow();
double kitFramePeriod();
// Sleeps until the kit clock reaches t. While the clock is suspended it
// sleeps one frame of real time instead and returns false, so no caller
// waits on a clock that stands still.
bool kitClockSleepUntil(double t);
void kitClockSuspend(bool suspended);

// Virtual time, for headless runs: the clock stands still between frames and
// moves only when a wait asks it to, so a run goes as fast as it computes and
// two runs see the same frames. The vertical-blank work then runs on the
// waiting thread, once for every blank the clock passes. Real time and the
// vertical-blank thread come back when it is turned off.
void kitClockSetVirtual(bool on);
bool kitClockIsVirtual();
// Virtual time only: moves the clock to the start of the count-th blank
// after the current one.
void kitClockAdvanceBlanks(int count);
