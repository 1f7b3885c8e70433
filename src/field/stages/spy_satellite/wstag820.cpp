// Stage 820: its launch pads, one of them also registered under command 845,
// which starts it; and the one-shot tile run of command 853.
#include "engine/sound.h"
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

enum { SCRIPTED_X = 460, SCRIPTED_Y = 436, SCRIPTED_FRAME = 60, SCRIPTED_ID = 845, SUB_START = 821 };

const AnimFrame kRun[] = {{61, 6}, {62, 6}, {63, 6}, {64, 6}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4},
                          {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4},
                          {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4},
                          {67, 4}, {65, 4}, {66, 4}, {67, 4}, {64, 6}, {63, 6}, {62, 6}, {61, 6}, {255, 999}};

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

Task* WSTAG820_createCommand853(int32_t id) {
    Task* t = createTaskWithId(WSTAG820_updateTileTask, sizeof(StageTileTask), 0, id);
    if (t) SOUND.playSound(0x4001D);
    return t;
}

void WSTAG820_updateTileTask(Task* task, Task**) {
    StageTileTask* t = reinterpret_cast<StageTileTask*>(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        task->setState(task, TASK_RUNNING);
        t->obj.tile = stageLastObject(1);
        resetAnimation(&t->obj.anim, kRun);
        return;
    }
    const int32_t r = stepAnimationOnce(&t->obj.anim, kRun);
    if (r != ANIM_END_FRAME) {
        stageShowFrame(t->obj.tile, r);
        return;
    }
    stageHide(t->obj.tile);
    task->setState(task, TASK_DESTROY);
}
