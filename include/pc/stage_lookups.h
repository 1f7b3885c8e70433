// Lookups the stage patch layer shares: the game modes that start a stage's
// setup, and the decoded lines of a stage text file (one file cached).
#pragma once

#include <cstdint>

#include "engine/mode.h"

struct SdStage;

// Adds to the record the modes (at most 4 in all) whose stage table rows
// start with `start`: the extra stage table's first, then the stage table's.
void pcStageModes(StageInitFn start, SdStage* stage);
// The decoded, prettified line of an entry of a block (-1: the file's own
// entry table), a new string the caller frees; null when there is none.
char* pcStageLineIn(int32_t file, int32_t block, int32_t entry);
char* pcStageLine(int32_t file, int32_t entry);
// How many times the disc has failed a read of a stage text file this run:
// a line missing then is one the disc could not give, not one there is none of.
int pcStageTextUnread();
void pcStageTextDrop();
