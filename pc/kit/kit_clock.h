// The kit's clock: seconds since start, standing still while suspended, and
// the frame period of the video mode.
#pragma once

double kitClockNow();
double kitFramePeriod();
// Sleeps until the kit clock reaches t (returns at once when suspended time
// would make the wait endless: it polls while suspended).
void kitClockSleepUntil(double t);
void kitClockSuspend(bool suspended);
