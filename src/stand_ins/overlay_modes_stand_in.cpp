#include "stand_ins/overlay_modes_stand_in.h"

#include "menus/vaskrel_lab.h"
#include "pc/state_scope.h"

PC_SCOPE_DATA(wfightts) StandInOverlay WFIGHTTS_standIn;

namespace {

void endAtOnce(Task* task, Task**) { task->setState(task, TASK_DESTROY); }

}  // namespace

// The lab's slot and recipe services are not built yet: their screens end at
// once, and the lab's menu reopens on the same place.
Task* STGVKLAB_createSlotScreen(Lab*) { return createTask(endAtOnce, (int32_t)sizeof(Task), 0); }
Task* STGVKLAB_createRecipeScreen(Lab*) { return createTask(endAtOnce, (int32_t)sizeof(Task), 0); }
