// Stage 795: its countdown, which starts event 1505 when it runs out, and its
// door (command 836).
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

enum { COUNTDOWN_FILE = 1782, COUNTDOWN_EVENT = 1505 };

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST) stageAdopt(task, WSTAG795_createTimer());
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(795, updateStory)

Task* WSTAG795_createTimer() { return createTask(WSTAG795_updateTimer, sizeof(StageTask), (int32_t)sizeof(Task*)); }

void WSTAG795_updateTimer(Task* task, Task** children) {
    stageRunCountdown(task, children, COUNTDOWN_FILE, COUNTDOWN_EVENT);
}

Task* WSTAG795_createTilePair(int32_t id) { return stageCreateTilePair(WSTAG795_updateTilePair, id, 1, 0); }

Task* WSTAG795_createTilePairDone() { return stageCreateTilePair(WSTAG795_updateTilePair, -1, 1, 1); }

void WSTAG795_updateTilePair(Task* task, Task**) {
    stageRunTilePair(reinterpret_cast<StageTilePair*>(task), &TILE_PAIR_LOOKS);
}

void WSTAG795_handleCommand836(Task* task, int32_t sub, int32_t) { stageOpenTilePair(task, sub, &TILE_PAIR_LOOKS); }
