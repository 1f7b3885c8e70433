// Stage 455: its one-shot tile run (command 828), which ends with its run.
#include "engine/sound.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Plays a tile through one run with a sound, then hides it and ends the task. Command 828 makes
// the task, which needs no further sub-command to start. Separately, a story rule starts event 360
// at P 14 when 0x800E is 1.
constexpr int32_t kRunSound = (int32_t)0x8004213E;

// Frame 23 is listed twice, so it lasts twice as long as its neighbours.
const AnimFrame kRun[] = {{11, 4}, {12, 4}, {13, 4}, {14, 4}, {15, 4}, {16, 4}, {17, 4}, {18, 4},
                          {19, 4}, {20, 4}, {21, 4}, {22, 4}, {23, 4}, {23, 4}, {24, 4}, {25, 4}, {255, 999}};

const StoryRule kRules455[] = {
    {STORY_NEW, {P_EQ(14), HOLDS(0x800E, 1)}, {EVENT(360, 0)}},
};

}  // namespace

STORY_END(455, 360, {0x4007, 1})

namespace {

const StoryEnd kEnds455[] = {END_ROW(455, 360)};

}  // namespace

STAGE_MODULE_STORY(455, kRules455, kEnds455)

Task* WSTAG455_createCommand828(int32_t id) {
    return createTaskWithId(WSTAG455_updateTileTask, sizeof(StageTileTask), 0, id);
}

void WSTAG455_updateTileTask(Task* task, Task**) {
    StageTileTask* t = reinterpret_cast<StageTileTask*>(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    // The first update only finds the tile; the run and its sound begin on the next one.
    if (task->state != TASK_RUNNING) {
        task->setState(task, TASK_RUNNING);
        resetAnimation(&t->obj.anim, kRun);
        t->obj.tile = stageLastObject(1);
        return;
    }
    if (task->substate == 0) {
        resetAnimation(&t->obj.anim, kRun);
        task->setSubstate(task, 1);
        SOUND.playSound(kRunSound);
    }
    const int32_t r = stepAnimationOnce(&t->obj.anim, kRun);
    if (r != ANIM_END_FRAME) {
        stageShowFrame(t->obj.tile, r);
        return;
    }
    // The run is over and r is no frame, so the tile is hidden before the task gives itself up.
    stageHide(t->obj.tile);
    task->setState(task, TASK_DESTROY);
}
