// Stage 311: its launch pads (the third only from story progress 40), and
// command 838, a pad of its own that plays its launch at once.
#include "engine/game_state.h"
#include "engine/sound.h"
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

enum { LATE_PAD_PROGRESS = 40, PAD_SOUND = 0x4001D, SCRIPTED_X = 271, SCRIPTED_Y = 411, SCRIPTED_FRAME = 42 };

const StageEffectSpot kPads[] = {{20, 0, 492, 188}, {20, 0, 620, 252}, {42, 2, 271, 411}};

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST)
        stageCreatePads(task, kPads, sizeof kPads / sizeof kPads[0], GAME.progress >= LATE_PAD_PROGRESS, 0);
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(311, updateStory)

Task* WSTAG311_createCommand838(int32_t id) {
    StageEffect* e = stageCreateEffect(SCRIPTED_X, SCRIPTED_Y, SCRIPTED_FRAME, id);
    SOUND.playSound(PAD_SOUND);
    if (!e) return nullptr;
    e->task.setState(&e->task, TASK_LEAVING);
    return &e->task;
}
