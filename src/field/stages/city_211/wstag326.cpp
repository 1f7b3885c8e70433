// Stage 326: its object switch (command 834): sub-command 858 swaps the shown
// and the hidden pair of objects.
#include "field/stage.h"
#include "field/stage_tiles.h"

STAGE_MODULE(326)

Task* WSTAG326_createCommand834(int32_t id) { return createTaskWithId(WSTAG326_updateCommand834, sizeof(StageTask), 0, id); }

void WSTAG326_updateCommand834(Task* task, Task**) { stageRunObjectSwitch(task); }

void WSTAG326_handleCommand834(Task* task, int32_t sub, int32_t) {
    if (sub == 858) task->setState(task, TASK_LEAVING);
}
