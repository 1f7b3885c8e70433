// The battle camera (task 18): one current view, set at once or faded from
// one view to another, built into GsWSMATRIX and kept by its layer; each
// view is applied on two frames, one per frame buffer. Also the fighters'
// camera points that views are looked up in, and the partner view's camera.
#include "battle/battle_mode/camera.h"

#include "battle/battle_mode/interp.h"
#include "pc/state_scope.h"

// Feeds the graphics library its reference view from two kinds of task. BattleCamera holds the
// current view and the two ends of a fade; setting or fading puts the task in TASK_LEAVING, which
// its update takes as a request to apply the view again, not as an end. Lookups by fighter and
// point fill this one shared view, so a result must be used or copied before the next lookup.
// FighterCamera is separate: it waits for its layer, loads one point of a partner's record and
// applies it for a set number of frames.
PC_SCOPE_DATA(fightstg) CameraView FIGHTSTG_fighterView;

namespace {

enum { PARTNER_POINTS = 12, ENEMY_POINTS = 3, FACE_POINT = 6, SECOND_FACE_POINT = 7, APPLY_FRAMES = 2, ROLL_SHIFT = 12 };

// Values are cut to 16 bits, so coordinates and other numbers passed through here must lie within
// -32768 to 32767.
SVECTOR sv(int32_t x, int32_t y, int32_t z) { return SVECTOR{(int16_t)x, (int16_t)y, (int16_t)z, 0}; }

void lerp3(int32_t* out, const int32_t* from, const int32_t* to, int32_t t) {
    const SVECTOR a = sv(from[0], from[1], from[2]), b = sv(to[0], to[1], to[2]);
    SVECTOR r;
    FIGHTSTG_lerpVector(&a, &b, t, &r);
    out[0] = r.vx;
    out[1] = r.vy;
    out[2] = r.vz;
}

void interpolate(BattleCamera* c) {
    CameraView& cur = c->current;
    const CameraView &a = c->from, &b = c->to;
    // The address of the first field is read as an array of three, so vpx, vpy, vpz must stay
    // adjacent and in this order in CameraView; the same holds for the vr and t groups.
    lerp3(&cur.vpx, &a.vpx, &b.vpx, c->t);
    lerp3(&cur.vrx, &a.vrx, &b.vrx, c->t);
    lerp3(&cur.tx, &a.tx, &b.tx, c->t);
    FIGHTSTG_lerpVector(&a.rot, &b.rot, c->t, &cur.rot);
    // Roll and projection share one vector so that a single lerp moves both; its z is a filler.
    const SVECTOR pa = sv(a.rz, a.proj, 0), pb = sv(b.rz, b.proj, 0);
    SVECTOR p;
    FIGHTSTG_lerpVector(&pa, &pb, c->t, &p);
    cur.rz = p.vx;
    cur.proj = p.vy;
}

void applyView(BattleCamera* c) {
    GsCOORDINATE2 coord;
    GsRVIEW2 view;
    FIGHTSTG_buildCameraView(&c->current, &coord, &view);
    // The view points at coord on this stack frame, so both are good for this call alone.
    GsSetRefView2(&view);
    if (Layer* layer = GFX.funcs.getLayer(c->layerId)) layer->setKeepView(layer, 1, c->current.proj);
}

// The camera point `point` of a record: partner layout, or the short enemy
// layout. False when the record has no such point.
bool cameraPoint(const FighterInfo* info, bool enemy, int32_t point, ShortVec3* pos, ShortVec3* ref, int32_t* proj) {
    if (enemy) {
        // An enemy's record has another layout behind the same pointer type, with 3 points instead
        // of 12. Reading it as a partner's would take unrelated bytes for camera data.
        const EnemyFighterInfo* e = reinterpret_cast<const EnemyFighterInfo*>(info);
        if (point < 0 || point >= ENEMY_POINTS) return false;
        *pos = e->camPos[point];
        *ref = e->camRef[point];
        *proj = e->camProj[point];
        return true;
    }
    if (point < 0 || point >= PARTNER_POINTS) return false;
    *pos = info->camPos[point];
    *ref = info->camRef[point];
    *proj = info->camProj[point];
    return true;
}

// The fighter's info in the layout asked for; null when it has none, or when
// a partner layout is asked of a short enemy record.
const FighterInfo* infoFor(int32_t fighter, bool enemyLayout) {
    const FighterInfo* info = fighter ? FIGHTSTG_fighterCache.getInfo(fighter) : nullptr;
    if (info && !enemyLayout && FIGHTSTG_fighterCache.isEnemy) {
        modelFault(FAULT_MODEL_HEADER, "a partner camera point was asked of an enemy's short record");
        return nullptr;
    }
    return info;
}

}  // namespace

// The result keeps the coord pointer, so coord must live as long as the view is in use. The roll
// is scaled by 4096 on the way in.
void FIGHTSTG_buildCameraView(const CameraView* v, GsCOORDINATE2* coord, GsRVIEW2* out) {
    *coord = GsCOORDINATE2{};
    RotMatrixYXZ(&v->rot, &coord->coord);
    coord->coord.t[0] = v->tx;
    coord->coord.t[1] = v->ty;
    coord->coord.t[2] = v->tz;
    *out = GsRVIEW2{v->vpx, v->vpy, v->vpz, v->vrx, v->vry, v->vrz, (int64_t)v->rz << ROLL_SHIFT, coord};
}

Task* FIGHTSTG_createBattleCamera(int32_t layerId) {
    // The fixed id is what lets the scripted cameras find this task in the registry.
    BattleCamera* c = (BattleCamera*)createTaskWithId(FIGHTSTG_updateBattleCamera, sizeof(BattleCamera), 0,
                                                      BATTLE_CAMERA_ID);
    if (!c) return nullptr;
    c->layerId = layerId;
    c->set = FIGHTSTG_setBattleCameraView;
    c->fade = FIGHTSTG_fadeBattleCamera;
    c->getEnemyView = FIGHTSTG_getEnemyView;
    c->getFighterView = FIGHTSTG_getFighterView;
    return &c->task;
}

void FIGHTSTG_setBattleCameraView(BattleCamera* c, const CameraView* view) {
    c->current = *view;
    // A full t means no fade is under way, so setting a view also cancels a running fade.
    c->t = CAMERA_T_FULL;
    c->task.setState(&c->task, TASK_LEAVING);
}

void FIGHTSTG_fadeBattleCamera(BattleCamera* c, const CameraView* from, const CameraView* to, int32_t time) {
    // With no start view the fade begins at what is shown now, even halfway through another fade.
    c->from = from ? *from : c->current;
    c->to = *to;
    // The step carries 8 extra fraction bits: 1048576 is 4096 * 256. If battleFadeTime gives 32,
    // the step is 32768 and the update adds 128 to t per unit of frame time.
    c->tStep = 1048576 / battleFadeTime(time);
    c->t = 0;
    c->task.setState(&c->task, TASK_LEAVING);
}

// The result is never null. When the fighter, its record or the point is missing, the shared view
// comes back as the last lookup or its user left it.
CameraView* FIGHTSTG_getFighterView(BattleCamera* camera, int32_t id, int32_t point) {
    Models* models = battleModels();
    const int32_t fighter = models ? models->getFighter(models, id) : 0;
    // A high nibble in the id selects the short enemy layout.
    const bool enemy = (id & 0xF0) != 0;
    const FighterInfo* info = infoFor(fighter, enemy);
    ShortVec3 pos, ref;
    int32_t proj;
    if (!info || !cameraPoint(info, enemy, point, &pos, &ref, &proj)) return &FIGHTSTG_fighterView;
    CameraView& v = FIGHTSTG_fighterView;
    // Clears rotation, translation and roll, which a caller may have changed in the shared view
    // since the last lookup.
    v = CameraView{};
    v.vpx = pos.x;
    // The records hold y and z with the opposite sign to the view.
    v.vpy = -pos.y;
    v.vpz = -pos.z;
    v.vrx = ref.x;
    v.vry = -ref.y;
    v.vrz = -ref.z;
    v.proj = proj;
    // A successful lookup makes the camera apply its current view again, though that view itself
    // is unchanged.
    camera->task.setState(&camera->task, TASK_LEAVING);
    return &v;
}

CameraView* FIGHTSTG_getEnemyView(BattleCamera* camera) {
    Models* models = battleModels();
    const int32_t fighter = models ? models->getFighter(models, SIDE_ENEMY) : 0;
    const FighterInfo* info = fighter ? FIGHTSTG_fighterCache.getInfo(fighter) : nullptr;
    if (!info) return &FIGHTSTG_fighterView;
    // The enemy's record names a camera point of the partner, counted from 1: a 3 asks for point
    // 2. A 0 becomes -1, which cameraPoint refuses, so the shared view stays as it was.
    const int32_t named = reinterpret_cast<const EnemyFighterInfo*>(info)->viewCamera;
    return FIGHTSTG_getFighterView(camera, SIDE_PLAYER, named - 1);
}

void FIGHTSTG_updateBattleCamera(Task* task, Task**) {
    BattleCamera* c = (BattleCamera*)task;
    switch (task->state) {
        case TASK_FIRST:
            c->t = CAMERA_T_FULL;
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_LEAVING:
            task->setState(task, TASK_RUNNING);
            // Substates 1 and 2 are the two applied frames; past them the task idles until the
            // next request.
            task->setSubstate(task, 1);
            [[fallthrough]];
        case TASK_RUNNING:
            if (task->substate != 1 && task->substate != 2) return;
            if (c->t != CAMERA_T_FULL) {
                c->t += (c->tStep >> 8) * GFX.funcs.getFrameTime();
                // Landing exactly on the target keeps a step that doesn't divide evenly from
                // overshooting it.
                if (c->t > CAMERA_T_FULL - 1) {
                    c->t = CAMERA_T_FULL;
                    c->current = c->to;
                } else {
                    interpolate(c);
                }
            }
            applyView(c);
            // During a fade the substate stays at 1, so the finished view still gets its second
            // frame.
            if (c->t == CAMERA_T_FULL) task->nextSubstate(task);
            return;
        default:
            // On the way out the layer is told to stop keeping this camera's view.
            if (Layer* layer = GFX.funcs.getLayer(c->layerId)) layer->setKeepView(layer, 0, 0);
            return;
    }
}

Task* FIGHTSTG_createCamera(int32_t fighter, ModelControl* control) {
    FighterCamera* c = (FighterCamera*)createTask(FIGHTSTG_updateCamera, sizeof(FighterCamera), 0);
    if (!c) return nullptr;
    c->fighter = fighter;
    c->control = control;
    return &c->task;
}

void FIGHTSTG_loadCamera(FighterCamera* c) {
    const FighterInfo* info = infoFor(c->fighter, false);
    ShortVec3 pos = {0, 0, 0}, ref = {0, 0, 0};
    int32_t proj = 0;
    const int32_t point = c->control && c->control->idleMotion ? SECOND_FACE_POINT : FACE_POINT;
    if (info) cameraPoint(info, false, point, &pos, &ref, &proj);
    // The frame pointer stays null here; FIGHTSTG_applyCamera fills it in before the view is used.
    c->view = GsRVIEW2{pos.x, -pos.y, -pos.z, ref.x, -ref.y, -ref.z, 0, nullptr};
    c->proj = proj;
    c->rot = SVECTOR{0, 0, 0, 0};
    c->trans = VECTOR{0, 0, 0, 0};
    // Without a record there are no frames to apply, so the zeroed view is not shown.
    c->frames = info ? APPLY_FRAMES : 0;
}

void FIGHTSTG_applyCamera(FighterCamera* c) {
    c->coord = GsCOORDINATE2{};
    RotMatrixYXZ(&c->rot, &c->coord.coord);
    c->coord.coord.t[0] = c->trans.vx;
    c->coord.coord.t[1] = c->trans.vy;
    c->coord.coord.t[2] = c->trans.vz;
    // The frame is a member of the task, so the pointer outlives this call.
    c->view.super = &c->coord;
    GsSetRefView2(&c->view);
    if (Layer* layer = GFX.funcs.getLayer(FIGHTER_CAMERA_LAYER)) layer->setKeepView(layer, 1, c->proj);
    c->frames--;
}

void FIGHTSTG_updateCamera(Task* task, Task**) {
    FighterCamera* c = (FighterCamera*)task;
    if (task->state == TASK_FIRST) task->setState(task, TASK_RUNNING);
    if (task->state != TASK_RUNNING) return;
    // The load waits at step 0 until the layer exists, then runs once; the first apply follows in
    // the same update.
    if (task->step == 0 && GFX.funcs.getLayer(FIGHTER_CAMERA_LAYER)) {
        FIGHTSTG_loadCamera(c);
        task->nextStep(task);
    }
    if (c->frames > 0) FIGHTSTG_applyCamera(c);
}
