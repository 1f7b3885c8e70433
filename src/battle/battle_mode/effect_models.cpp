// Effect models: a small skinned model from the effect-model table, placed
// and turned in the scene, that ends once its motion has played.
#include "battle/battle_mode/effects.h"

namespace {

// Starts a task that carries a table entry's files and a placement, builds the model as its child
// in the first update, and then waits for the motion to end. The task's own ModelControl links the
// two: the placement goes in and motionDone is read back.
const Vec2 EFFECT_MODEL_TEX_POS = {640, 256};

}  // namespace

EffectModel* FIGHTSTG_startEffectModel(int32_t id, SVECTOR pos, SVECTOR rot) {
    EffectModel* m = (EffectModel*)createTask(FIGHTSTG_updateEffectModel, sizeof(EffectModel), sizeof(Task*));
    if (!m) return nullptr;
    const EffectModelEntry* e = FIGHTSTG_findEffectModel(id);
    if (!e) {
        // An unknown id still returns a task, one already marked for destruction, so a non-null
        // result doesn't mean that a model will appear.
        m->task.setState(&m->task, TASK_DESTROY);
        return m;
    }
    m->effect = e->id;
    m->file = e->file;
    m->motionFile = e->motionFile;
    m->texPos = EFFECT_MODEL_TEX_POS;
    m->pos = pos;
    m->rot = rot;
    return m;
}

void FIGHTSTG_updateEffectModel(Task* task, Task** children) {
    EffectModel* m = (EffectModel*)task;
    if (task->state == TASK_FIRST) {
        ModelControl& c = m->control;
        c.layers[0] = ModelLayer{1, EFFECT_LAYER, 0};
        c.fighter = 0;
        c.pos = ShortVec3{m->pos.vx, m->pos.vy, m->pos.vz};
        c.rot = ShortVec3{m->rot.vx, m->rot.vy, m->rot.vz};
        // The model is given the address of the control inside this task, so the control must be
        // filled in first and stay in place.
        children[0] = (Task*)FIGHTSTG_createPlainModel(m->file, m->motionFile, m->texPos, &c);
        task->nextState(task);
        return;
    }
    if (task->state == TASK_RUNNING && m->control.motionDone) task->setState(task, TASK_DESTROY);
}
