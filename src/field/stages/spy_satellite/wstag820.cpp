// Stage 820: its launch pads, one of them also registered under command 845,
// which starts it; and the one-shot tile run of command 853.
#include "engine/sound.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Makes the pads in a loop of its own, because one of them must carry command id 845; sub-command
// 821 then puts that pad in TASK_LEAVING. Command 853 makes a separate task that plays one frame
// table to its end, hides its tile and destroys itself. While P is 41 the rules start event 1060
// and then 1070, moved along by the flags 0x4074 and 0x4075.
enum { SCRIPTED_X = 460, SCRIPTED_Y = 436, SCRIPTED_FRAME = 60, SCRIPTED_ID = 845, SUB_START = 821 };

// Frames 61 to 64 lead in, 65 to 67 repeat ten times, and the lead-in is played backwards: 24 +
// 120 + 24 = 168 ticks.
const AnimFrame kRun[] = {{61, 6}, {62, 6}, {63, 6}, {64, 6}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4},
                          {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4},
                          {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4}, {67, 4}, {65, 4}, {66, 4},
                          {67, 4}, {65, 4}, {66, 4}, {67, 4}, {64, 6}, {63, 6}, {62, 6}, {61, 6}, {255, 999}};

// The kind-2 row is the pad that command 845 starts.
const StageEffectSpot kPads820[] = {{60, 2, 460, 436}, {60, 0, 460, 436}, {60, 0, 652, 341}, {44, 0, 364, 242}};

void createSpots820(Task* story) {
    for (int32_t i = 0; i < storyCount(kPads820); i++) {
        Task* made = nullptr;
        // A row of another kind would leave made null, and that null would still go to the slot.
        if (kPads820[i].kind == 0)
            made = (Task*)stageCreateEffect(kPads820[i].x, kPads820[i].y, kPads820[i].frame, TASK_ID_PAD);
        else if (kPads820[i].kind == 2)
            made = WSTAG820_createStageEffectWithId(SCRIPTED_ID);
        // Rows 0 to 3 go to child slots 1 to 4; slot 0 is left for the events in the rules below.
        stageKeepChild(story, 1 + i, made);
    }
}

}  // namespace
namespace {

const StoryRule kRules820[] = {
    {STORY_NEW, {}, {STEP(createSpots820)}},
    {STORY_NEW, {P_EQ(41), HOLDS(0x4074, 0)}, {EVENT(1060, 0)}},
    {STORY_ELSE, {P_EQ(41), HOLDS(0x4075, 0)}, {EVENT(1070, 0)}},
};

}  // namespace

STORY_END(820, 1060, {0x4074, 1}, {0x7400, 1})
STORY_END(820, 1070, {0x4075, 1})
STORY_END(820, 1080, SET_P(43), {0x7401, 1})

namespace {

const StoryEnd kEnds820[] = {END_ROW(820, 1060), END_ROW(820, 1070), END_ROW(820, 1080)};

}  // namespace

STAGE_MODULE_STORY(820, kRules820, kEnds820)

Task* WSTAG820_createStageEffectWithId(int32_t id) {
    // The position repeats that of the kind-2 row, which is not read here, so moving the pad means
    // changing both.
    return (Task*)stageCreateEffect(SCRIPTED_X, SCRIPTED_Y, SCRIPTED_FRAME, id);
}

void WSTAG820_handleCommand845(Task* task, int32_t sub, int32_t) {
    if (sub == SUB_START) task->setState(task, TASK_LEAVING);
}

Task* WSTAG820_createCommand853(int32_t id) {
    Task* t = createTaskWithId(WSTAG820_updateTileTask, sizeof(StageTileTask), 0, id);
    // The sound belongs to the creation, not to the first update, and is skipped when no task
    // could be made.
    if (t) SOUND.playSound(0x4001D);
    return t;
}

void WSTAG820_updateTileTask(Task* task, Task**) {
    StageTileTask* t = reinterpret_cast<StageTileTask*>(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    // The first update only finds the tile and rewinds the animation; frames are stepped and shown
    // from the second one on.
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
    // Hidden before the task goes, since no later update would take the last frame off the screen.
    stageHide(t->obj.tile);
    task->setState(task, TASK_DESTROY);
}
