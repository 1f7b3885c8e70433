// The start and the plain update that the stage modules share.
#include "field/stage.h"

Task* stageStart(void* owner, TaskUpdate update, int32_t number, StageSetupFn setup) {
    const StageCatalogRow* row = stageCatalog(number);
    int32_t slots = row ? row->childSlots : 0;
    Task* task = createTask(update, sizeof(StageTask), slots * (int32_t)sizeof(Task*));
    if (task) reinterpret_cast<StageTask*>(task)->owner = owner;
    setup();
    return task;
}

void stageUpdateCommon(Task* task, Task** children) {
    if (task->state != TASK_FIRST) return;
    task->nextState(task);
}
