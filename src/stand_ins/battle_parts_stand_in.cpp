/*
 * Notes the battle calls and gives the callers little to wait for. The effect starters return
 * null, the battle script is a real task that ends itself, and the battle test is a task that only
 * sets up drawing.
 */
#include "stand_ins/battle_parts_stand_in.h"

#include "engine/gfx.h"
#include "pc/state_scope.h"
#include "stand_ins/overlay_modes_stand_in.h"
#include "stand_ins/stand_in_calls.h"

Task* FIGHTSTG_startEntrance(int32_t fighter, int32_t side, int32_t weak) {
    standInNote("FIGHTSTG_startEntrance %d %d %d", fighter, side, weak);
    return nullptr;
}

Task* FIGHTSTG_startVaskrelChange(int32_t id, int32_t blast) {
    standInNote("FIGHTSTG_startVaskrelChange %d %d", id, blast);
    return nullptr;
}
Task* FIGHTSTG_startCameraTurn() {
    standInNote("FIGHTSTG_startCameraTurn");
    return nullptr;
}
Task* FIGHTSTG_startHitEffect(int32_t result, int32_t unused) {
    standInNote("FIGHTSTG_startHitEffect %d %d", result, unused);
    return nullptr;
}

namespace {

// Destroys the script on its first update, whatever state it is in.
void endBattleScript(Task* task, Task**) { task->setState(task, TASK_DESTROY); }

}  // namespace

// The task is allocated at the full BattleScript size with all its child slots, since the result
// is handed out as a BattleScript.
BattleScript* FIGHTSTG_createBattleScript() {
    standInNote("FIGHTSTG_createBattleScript");
    return reinterpret_cast<BattleScript*>(
        createTask(endBattleScript, sizeof(BattleScript), BATTLE_SCRIPT_CHILDREN * sizeof(Task*)));
}

namespace {

// A mode draws into packet buffers; without them no frame is presented.
void updateBattleTest(Task* task, Task**) {
    // nextState leaves TASK_FIRST, so the buffers are allocated once and later updates return
    // here.
    if (task->state != TASK_FIRST) return;
    GFX.funcs.allocPrimBuffers(40960);
    task->nextState(task);
}

}  // namespace

// The battle test overlay's data, so that its state scope has a section.
PC_SCOPE_DATA(wfightts) StandInOverlay WFIGHTTS_standIn;

Task* WFIGHTTS_start() {
    standInNote("WFIGHTTS_start");
    return createTask(updateBattleTest, sizeof(Task), 0);
}
