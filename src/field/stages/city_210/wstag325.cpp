// Stage 325: its object switch (command 833): sub-command 858 swaps the shown
// and the hidden pair of objects.
#include "field/stage.h"
#include "field/stage_tiles.h"

STAGE_MODULE(325)

Task* WSTAG325_createCommand833(int32_t id) { return createTaskWithId(WSTAG325_updateCommand833, sizeof(StageTask), 0, id); }

void WSTAG325_updateCommand833(Task* task, Task**) { stageRunObjectSwitch(task); }

void WSTAG325_handleCommand833(Task* task, int32_t sub, int32_t) {
    if (sub == 858) task->setState(task, TASK_LEAVING);
}
