// Stand-in for the game state's mode operations and the mode task, until
// they exist.
#pragma once

#include "engine/task.h"

void standInGameNewGame();
void standInGameCommitMode();
// A mode task with no overlay: it idles until something ends it.
Task* standInCreateModeTask();
