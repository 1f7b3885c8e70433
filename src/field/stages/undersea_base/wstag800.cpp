// Stage 800: its launch pads and its countdown, which starts event 1506 when
// it runs out.
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

enum { COUNTDOWN_FILE = 1790, COUNTDOWN_EVENT = 1506 };

const StageEffectSpot kPads[] = {{28, 0, 1212, 627}, {28, 0, 924, 883}, {20, 0, 700, 211}, {20, 0, 1084, 803}};

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST) {
        stageCreatePads(task, kPads, sizeof kPads / sizeof kPads[0], 0, 0);
        stageAdopt(task, WSTAG800_createTimer());
    }
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(800, updateStory)

Task* WSTAG800_createTimer() { return createTask(WSTAG800_updateTimer, sizeof(StageTask), (int32_t)sizeof(Task*)); }

void WSTAG800_updateTimer(Task* task, Task** children) {
    stageRunCountdown(task, children, COUNTDOWN_FILE, COUNTDOWN_EVENT);
}
