// Stand-in for finding the text windows of the current mode's tasks (talk
// boxes, message boxes, cursors and choices) until those tasks exist: there
// are none. Tests may install a list.
#pragma once

#include "pc/pad_pipeline.h"

// Up to cap windows in out; *questionUp when a cursor or a yes-or-no choice lives.
int textWindowTasksScan(PadTextWin* out, int cap, int* questionUp);
void textWindowTasksStandInSet(const PadTextWin* wins, int count, int questionUp);
