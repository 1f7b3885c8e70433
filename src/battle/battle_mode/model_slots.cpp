// The fighters' model slots (task 20): four control records, each steering
// the model in the child slot of the same number, addressed by model id (the
// side, plus 1 for a fighter being brought in). A removed model spends its
// last task-tree run in the slot four places up.
#include "battle/battle_mode/model.h"
#include "engine/task.h"

// One texture place for each slot, so that four models can be loaded at once. Slots 2 and 3 share
// x 960 and differ in y.
const Vec2 FIGHTSTG_fighterTexPos[MODEL_SLOTS] = {{832, 0}, {896, 0}, {960, 0}, {960, 256}};

// A full turn is 4096, so 2048 faces a model the other way. Ids above 15 belong to the enemy side.
enum { PLACE_DISTANCE = 5120, HALF_TURN = 2048, ENEMY_IDS = 15 };

Task* FIGHTSTG_createModels() {
    // The child array is twice the number of slots: the lower half holds live models, the upper
    // half those being removed.
    Models* m = (Models*)createTaskWithId(FIGHTSTG_updateModels, sizeof(Models), 2 * MODEL_SLOTS * (int32_t)sizeof(Task*),
                                          MODELS_ID);
    if (!m) return nullptr;
    for (ModelControl& c : m->controls) c.active = 0;
    m->remove = FIGHTSTG_removeFighterModel;
    m->add = FIGHTSTG_addFighterModel;
    m->get = FIGHTSTG_getModelControl;
    m->setId = FIGHTSTG_setModelId;
    m->getFighter = FIGHTSTG_getModelFighter;
    m->face = FIGHTSTG_faceModel;
    m->setIdleMotion = FIGHTSTG_setModelIdleMotion;
    return &m->task;
}

void FIGHTSTG_updateModels(Task* task, Task**) {
    if (task->state == TASK_FIRST) task->setState(task, TASK_RUNNING);
}

int32_t FIGHTSTG_findModelSlot(Models* models, int32_t id) {
    for (int32_t s = 0; s < MODEL_SLOTS; s++)
        if (models->controls[s].active && models->controls[s].id == id) return s;
    return -1;
}

int32_t FIGHTSTG_findFreeModelSlot(Models* models) {
    for (int32_t s = 0; s < MODEL_SLOTS; s++)
        if (!models->controls[s].active) return s;
    return -1;
}

void FIGHTSTG_removeFighterModel(Models* models, int32_t id) {
    const int32_t s = FIGHTSTG_findModelSlot(models, id);
    if (s < 0) return;
    Task** children = models->task.children;
    // A model removed earlier in the same frame still waits in the upper
    // slot: it goes now rather than being lost to the tree.
    if (children[s + MODEL_SLOTS]) TASK_REGISTRY.funcs.kill(children[s + MODEL_SLOTS]);
    children[s + MODEL_SLOTS] = children[s];
    // Emptying the lower slot at once lets FIGHTSTG_addFighterModel fill it in the same call,
    // while the old model is still being destroyed above.
    children[s] = nullptr;
    if (Task* model = children[s + MODEL_SLOTS]) model->setState(model, TASK_DESTROY);
    models->controls[s].active = 0;
}

void FIGHTSTG_addFighterModel(Models* models, int32_t id, int32_t fighter, int32_t visible) {
    if (!models) return;
    // Removing any holder of the id first keeps ids unique among the active records and may free
    // the slot needed next.
    FIGHTSTG_removeFighterModel(models, id);
    const int32_t s = FIGHTSTG_findFreeModelSlot(models);
    if (s < 0) return;
    const FighterInfo* info = FIGHTSTG_fighterCache.getInfo(fighter);
    ModelControl& c = models->controls[s];
    if (info) {
        const int32_t model = info->model, motions = info->motions;
        Task** children = models->task.children;
        if (children[s]) TASK_REGISTRY.funcs.kill(children[s]);
        // The model only stores the address of `c` for now and reads it at its first update, so
        // the record can still be reset below.
        children[s] = (Task*)FIGHTSTG_createIdlingModel(model, motions, FIGHTSTG_fighterTexPos[s], &c);
    }
    // The reset also clears position and rotation, so FIGHTSTG_faceModel has to come after this
    // call. The record becomes active even when no fighter info was found and no model was made.
    c = ModelControl{};
    c.active = 1;
    c.motion = 1;
    c.fighter = fighter;
    c.id = id;
    c.layers[0] = ModelLayer{visible, FIGHTER_LAYER, 0};
}

ModelControl* FIGHTSTG_getModelControl(Models* models, int32_t id) {
    const int32_t s = models ? FIGHTSTG_findModelSlot(models, id) : -1;
    return s < 0 ? nullptr : &models->controls[s];
}

void FIGHTSTG_setModelId(Models* models, int32_t id, int32_t newId) {
    // Whoever holds newId is removed first, so the two ids must differ: with equal ids the model
    // itself would go.
    FIGHTSTG_removeFighterModel(models, newId);
    if (ModelControl* c = FIGHTSTG_getModelControl(models, id)) c->id = newId;
}

int32_t FIGHTSTG_getModelFighter(Models* models, int32_t id) {
    const ModelControl* c = FIGHTSTG_getModelControl(models, id);
    return c ? c->fighter : 0;
}

void FIGHTSTG_faceModel(Models* models, int32_t id) {
    ModelControl* c = FIGHTSTG_getModelControl(models, id);
    if (!c) return;
    const FighterInfo* info = FIGHTSTG_fighterCache.getInfo(c->fighter);
    if (!info) return;
    const int32_t distance = info->distance + PLACE_DISTANCE;
    // With an info distance of 300 the model stands 5420 from the centre: id 16 at z 5420 with no
    // turn, id 0 at z -5420 turned by half.
    c->pos = ShortVec3{0, (int16_t)-info->height, (int16_t)(id > ENEMY_IDS ? distance : -distance)};
    c->rot = ShortVec3{0, (int16_t)(id > ENEMY_IDS ? 0 : HALF_TURN), 0};
    c->homePos = c->pos;
    c->homeRot = c->rot;
}

void FIGHTSTG_setModelIdleMotion(Models* models, int32_t id, int32_t motion) {
    if (ModelControl* c = FIGHTSTG_getModelControl(models, id)) c->idleMotion = motion;
}

Models* battleModels() { return (Models*)TASK_REGISTRY.funcs.find(MODELS_ID, -1, -1); }

int32_t FIGHTSTG_getModelMotion(Models* models, int32_t id) {
    const ModelControl* c = FIGHTSTG_getModelControl(models, id);
    // -1 stands for no such model; motions are numbered from 1.
    return c ? c->motion : -1;
}

void FIGHTSTG_setModelMotion(Models* models, int32_t id, int32_t motion) {
    // This only records the wish. FIGHTSTG_updateModel starts the motion when it differs from the
    // one playing, so naming the current motion again does not restart it.
    if (ModelControl* c = FIGHTSTG_getModelControl(models, id)) c->motion = motion;
}

void FIGHTSTG_showPartnerInView(Models* models, int32_t enabled, int32_t layerId) {
    ModelControl* c = FIGHTSTG_getModelControl(models, SIDE_PLAYER);
    if (!c) return;
    c->layers[1].enabled = enabled;
    // Enabling rewrites the whole layer entry, which also turns wireframe off.
    if (enabled) c->layers[1] = ModelLayer{1, layerId, 0};
}
