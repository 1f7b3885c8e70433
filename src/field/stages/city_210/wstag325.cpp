// Stage 325: its object switch (command 833): sub-command 858 swaps the shown
// and the hidden pair of objects.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

const StoryRule kRules325[] = {
    {STORY_NEW, {HOLDS(0x4008, 1), HOLDS(0x4009, 0)}, {EVENT(376, 1)}},
};

}  // namespace

STORY_END(325, 375, {0x4008, 1}, {0x7400, 1})
STORY_END(325, 376, {0x4009, 1}, {0x8674, 1})
STORY_END(325, 560, SET_P(22))

namespace {

const StoryEnd kEnds325[] = {END_ROW(325, 375), END_ROW(325, 376), END_ROW(325, 560)};

}  // namespace

STAGE_MODULE_STORY(325, kRules325, kEnds325)

Task* WSTAG325_createCommand833(int32_t id) { return createTaskWithId(WSTAG325_updateCommand833, sizeof(StageTask), 0, id); }

void WSTAG325_updateCommand833(Task* task, Task**) { stageRunObjectSwitch(task); }

void WSTAG325_handleCommand833(Task* task, int32_t sub, int32_t) {
    if (sub == 858) task->setState(task, TASK_LEAVING);
}
