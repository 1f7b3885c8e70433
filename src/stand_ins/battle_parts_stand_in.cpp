#include "stand_ins/battle_parts_stand_in.h"

#include "engine/gfx.h"
#include "pc/state_scope.h"
#include "stand_ins/overlay_modes_stand_in.h"
#include "stand_ins/stand_in_calls.h"

void FIGHTSTG_projectPoint(Layer*, const SVECTOR*, ShortVec3* out) {
    standInNote("FIGHTSTG_projectPoint");
    if (out) *out = ShortVec3{0, 0, 0};
}
void FIGHTSTG_drawQuad(int32_t layerId, int32_t depth, const ScreenXY*, const CVECTOR*) {
    standInNote("FIGHTSTG_drawQuad %d %d", layerId, depth);
}
void FIGHTSTG_drawBlendedQuad(int32_t layerId, int32_t depth, const ScreenXY*, const CVECTOR*) {
    standInNote("FIGHTSTG_drawBlendedQuad %d %d", layerId, depth);
}

Task* FIGHTSTG_createShotCamera() {
    standInNote("FIGHTSTG_createShotCamera");
    return nullptr;
}
void FIGHTSTG_showPartnerInView(Task*, int32_t enabled, int32_t layerId) {
    standInNote("FIGHTSTG_showPartnerInView %d %d", enabled, layerId);
}
Task* FIGHTSTG_createFighterCamera(Task*) {
    standInNote("FIGHTSTG_createFighterCamera");
    return nullptr;
}
Task* FIGHTSTG_createBattleCamera(int32_t layerId) {
    standInNote("FIGHTSTG_createBattleCamera %d", layerId);
    return nullptr;
}
Task* FIGHTSTG_createStage(int32_t stage, int32_t fade) {
    standInNote("FIGHTSTG_createStage %d %d", stage, fade);
    return nullptr;
}
Task* FIGHTSTG_createModels() {
    standInNote("FIGHTSTG_createModels");
    return nullptr;
}
Task* FIGHTSTG_createLights(int32_t layerId) {
    standInNote("FIGHTSTG_createLights %d", layerId);
    return nullptr;
}
Task* FIGHTSTG_startCameraShots() {
    standInNote("FIGHTSTG_startCameraShots");
    return nullptr;
}
int32_t FIGHTSTG_randomStage() {
    standInNote("FIGHTSTG_randomStage");
    return 0;
}

void FIGHTSTG_addFighterModel(Task*, int32_t id, int32_t fighter, int32_t visible) {
    standInNote("FIGHTSTG_addFighterModel %d %d %d", id, fighter, visible);
}
void FIGHTSTG_faceModel(Task*, int32_t id) { standInNote("FIGHTSTG_faceModel %d", id); }
void FIGHTSTG_setModelIdleMotion(Task*, int32_t id, int32_t motion) {
    standInNote("FIGHTSTG_setModelIdleMotion %d %d", id, motion);
}
int32_t FIGHTSTG_getModelMotion(Task*, int32_t id) {
    standInNote("FIGHTSTG_getModelMotion %d", id);
    return -1;
}
void FIGHTSTG_setModelMotion(Task*, int32_t id, int32_t motion) {
    standInNote("FIGHTSTG_setModelMotion %d %d", id, motion);
}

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

void endBattleScript(Task* task, Task**) { task->setState(task, TASK_DESTROY); }

}  // namespace

BattleScript* FIGHTSTG_createBattleScript() {
    standInNote("FIGHTSTG_createBattleScript");
    return reinterpret_cast<BattleScript*>(
        createTask(endBattleScript, sizeof(BattleScript), BATTLE_SCRIPT_CHILDREN * sizeof(Task*)));
}

namespace {

// A mode draws into packet buffers; without them no frame is presented.
void updateBattleTest(Task* task, Task**) {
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
