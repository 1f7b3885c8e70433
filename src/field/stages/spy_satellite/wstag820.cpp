// Stage 820: its launch pads; one of them is also registered under command
// 845, which starts it.
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

enum { SCRIPTED_X = 460, SCRIPTED_Y = 436, SCRIPTED_FRAME = 60, SCRIPTED_ID = 845, SUB_START = 821 };

const StageEffectSpot kPads[] = {{60, 0, 460, 436}, {60, 0, 652, 341}, {44, 0, 364, 242}};

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST) {
        int32_t next = 0;
        if (task->childCount > 0) children[next++] = WSTAG820_createStageEffectWithId(SCRIPTED_ID);
        stageCreatePads(task, kPads, sizeof kPads / sizeof kPads[0], 0, next);
    }
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(820, updateStory)

Task* WSTAG820_createStageEffectWithId(int32_t id) {
    return (Task*)stageCreateEffect(SCRIPTED_X, SCRIPTED_Y, SCRIPTED_FRAME, id);
}

void WSTAG820_handleCommand845(Task* task, int32_t sub, int32_t) {
    if (sub == SUB_START) task->setState(task, TASK_LEAVING);
}
