/*
 * Notes the mode calls without changing the game, and supplies a mode task that does nothing on
 * each update.
 */
#include "stand_ins/game_mode_stand_in.h"

#include "stand_ins/stand_in_calls.h"

namespace {
void idleModeTask(Task* task, Task** children) {}
}  // namespace

void standInGameNewGame() { standInNote("GAME.newGame"); }

void standInGameCommitMode() { standInNote("GAME.commitMode"); }

Task* standInCreateModeTask() {
    Task* t = createTask(idleModeTask, sizeof(Task), sizeof(Task*));
    standInNote("createModeTask %p", (void*)t);
    return t;
}
