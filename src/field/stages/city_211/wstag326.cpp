// Stage 326: its object switch (command 834): sub-command 858 swaps the shown
// and the hidden pair of objects.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

const StoryRule kRules326[] = {
    {STORY_NEW, {HOLDS(0x4076, 1), HOLDS(0x4077, 0)}, {EVENT(1282, 1)}},
};

}  // namespace

STORY_END(326, 1281, {0x4076, 1}, {0x7400, 1})
STORY_END(326, 1282, {0x4077, 1}, {0x802A, 1})

namespace {

const StoryEnd kEnds326[] = {END_ROW(326, 1281), END_ROW(326, 1282)};

}  // namespace

STAGE_MODULE_STORY(326, kRules326, kEnds326)

Task* WSTAG326_createCommand834(int32_t id) { return createTaskWithId(WSTAG326_updateCommand834, sizeof(StageTask), 0, id); }

void WSTAG326_updateCommand834(Task* task, Task**) { stageRunObjectSwitch(task); }

void WSTAG326_handleCommand834(Task* task, int32_t sub, int32_t) {
    if (sub == 858) task->setState(task, TASK_LEAVING);
}
