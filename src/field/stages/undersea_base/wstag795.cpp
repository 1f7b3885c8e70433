// Stage 795: its countdown, which starts event 1505 when it runs out.
#include "field/stage.h"
#include "field/stage_objects.h"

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
