#include "stand_ins/overlay_modes_stand_in.h"

#include "pc/state_scope.h"

PC_SCOPE_DATA(wfightts) StandInOverlay WFIGHTTS_standIn;
PC_SCOPE_DATA(stcrddek) StandInOverlay STCRDDEK_standIn;
PC_SCOPE_DATA(stcrdshp) StandInOverlay STCRDSHP_standIn;

namespace {

struct StandInRoot {
    Task head;
    StandInOverlay* data;
};

void updateStandIn(Task* task, Task** children) {
    StandInRoot* root = reinterpret_cast<StandInRoot*>(task);
    root->data->frames++;
    if (task->state == TASK_FIRST) {
        // A mode draws into packet buffers; without them no frame is
        // presented and frame-counted runs would never end.
        GFX.funcs.allocPrimBuffers(40960);
        task->nextState(task);
    }
}

Task* startStandIn(StandInOverlay* data) {
    Task* task = createTask(updateStandIn, sizeof(StandInRoot), 0);
    if (task) reinterpret_cast<StandInRoot*>(task)->data = data;
    return task;
}

}  // namespace

Task* STCRDDEK_start() { return startStandIn(&STCRDDEK_standIn); }
Task* STCRDSHP_start() { return startStandIn(&STCRDSHP_standIn); }
