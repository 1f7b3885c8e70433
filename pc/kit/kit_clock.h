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
