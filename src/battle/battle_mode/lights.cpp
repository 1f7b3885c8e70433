// The battle's lights (task 19): three parallel lights and an ambient colour,
// set at once or faded, loaded into the geometry unit and kept by a layer as
// the light matrix the meshes are lit by; each set is applied on two frames.
#include "battle/battle_mode/interp.h"
#include "battle/battle_mode/stage.h"

namespace {

// The interpolation works on 16-bit vectors, so direction components are narrowed and must fit
// that range.
SVECTOR dirOf(const StageLight& l) { return SVECTOR{(int16_t)l.vx, (int16_t)l.vy, (int16_t)l.vz, 0}; }
SVECTOR colorOf(const StageLight& l) { return SVECTOR{l.r, l.g, l.b, 0}; }

// Rebuilds `current` from `from` and `to` at position `t`, where 4096 is the end of the fade.
// Directions, colours and the ambient colour each go through the same vector interpolation.
void interpolate(Lights* l) {
    for (int32_t i = 0; i < 3; i++) {
        const StageLight &a = l->from.lights[i], &b = l->to.lights[i];
        StageLight& out = l->current.lights[i];
        SVECTOR from = dirOf(a), to = dirOf(b), r;
        FIGHTSTG_lerpVector(&from, &to, l->t, &r);
        out.vx = r.vx, out.vy = r.vy, out.vz = r.vz;
        from = colorOf(a), to = colorOf(b);
        FIGHTSTG_lerpVector(&from, &to, l->t, &r);
        out.r = (uint8_t)r.vx, out.g = (uint8_t)r.vy, out.b = (uint8_t)r.vz;
    }
    const int32_t* a = l->from.ambient;
    const int32_t* b = l->to.ambient;
    const SVECTOR from = {(int16_t)a[0], (int16_t)a[1], (int16_t)a[2], 0}, to = {(int16_t)b[0], (int16_t)b[1], (int16_t)b[2], 0};
    SVECTOR r;
    FIGHTSTG_lerpVector(&from, &to, l->t, &r);
    l->current.ambient[0] = r.vx, l->current.ambient[1] = r.vy, l->current.ambient[2] = r.vz;
}

void apply(Lights* l) {
    GsSetLightMode(0);
    for (int32_t i = 0; i < 3; i++) {
        const StageLight& s = l->current.lights[i];
        const GsF_LIGHT light = {s.vx, s.vy, s.vz, s.r, s.g, s.b};
        GsSetFlatLight(i, &light);
    }
    SetBackColor(l->current.ambient[0], l->current.ambient[1], l->current.ambient[2]);
    if (Layer* layer = GFX.funcs.getLayer(l->layerId)) layer->setKeepLightMatrix(layer, 1);
}

}  // namespace

Task* FIGHTSTG_createLights(int32_t layerId) {
    Lights* l = (Lights*)createTaskWithId(FIGHTSTG_updateLights, sizeof(Lights), 0, LIGHTS_TASK_ID);
    if (!l) return nullptr;
    l->layerId = layerId;
    l->set = FIGHTSTG_setLights;
    l->fade = FIGHTSTG_fadeLights;
    l->getStageLights = FIGHTSTG_getStageLights;
    return &l->task;
}

// Copies the set, so the caller's need not live on. TASK_LEAVING serves here as a restart signal:
// the next update turns it back into TASK_RUNNING and applies the lights.
void FIGHTSTG_setLights(Lights* l, const LightSet* set) {
    l->current = *set;
    l->task.setState(&l->task, TASK_LEAVING);
}

void FIGHTSTG_fadeLights(Lights* l, const LightSet* from, const LightSet* to, int32_t time) {
    // Without a start set the fade begins at the lights now in use, so one that interrupts another
    // goes on from the half-faded values. `to` is required.
    l->from = from ? *from : l->current;
    l->to = *to;
    // Whole-number division falls short of 4096: a fade time of 30 gives steps of 136, and 30 of
    // them reach only 4080. The update's clamp closes the gap.
    l->tStep = 4096 / battleFadeTime(time);
    l->t = l->tStep * GFX.funcs.getFrameTime();
    l->task.setState(&l->task, TASK_LEAVING);
}

const LightSet* FIGHTSTG_getStageLights(Lights*, int32_t stage) {
    const StageRecord* r = FIGHTSTG_stageRecord(stage);
    return r ? &r->lights : nullptr;
}

void FIGHTSTG_updateLights(Task* task, Task**) {
    Lights* l = (Lights*)task;
    switch (task->state) {
        case TASK_FIRST:
            // 4096 means no fade is running, so a plain set goes straight to being applied.
            l->t = 4096;
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_LEAVING:
            task->setState(task, TASK_RUNNING);
            task->setSubstate(task, 1);
            [[fallthrough]];
        case TASK_RUNNING:
            // Once both frames have been applied the substate has moved past 2, and the task idles
            // until the next set or fade.
            if (task->substate != 1 && task->substate != 2) return;
            if (l->t != 4096) {
                l->t += l->tStep * GFX.funcs.getFrameTime();
                if (l->t > 4095) {
                    l->t = 4096;
                    // The target is copied whole, so the fade ends on its exact values with no
                    // rounding left over.
                    l->current = l->to;
                } else {
                    interpolate(l);
                }
            }
            apply(l);
            // The substate advances only when no fade is left, so the two frames are counted from
            // its end, not from its start.
            if (l->t == 4096) task->nextSubstate(task);
            return;
        default:
            // Any other state, destruction included, makes the layer stop keeping the light
            // matrix.
            if (Layer* layer = GFX.funcs.getLayer(l->layerId)) layer->setKeepLightMatrix(layer, 0);
            return;
    }
}
