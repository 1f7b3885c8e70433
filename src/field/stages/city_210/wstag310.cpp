// Stage 310: two pads that are only shown (no launch finds them), and
// command 852, a one-shot launch effect that ends with its animation.
#include "engine/sound.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

enum { PAD_SOUND = 0x4001D, EFFECT_X = 620, EFFECT_Y = 252, EFFECT_FRAME = 20 };

const StageEffectSpot kPads[] = {{20, 0, 492, 188}, {20, 0, 620, 252}};

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST)
        for (int32_t i = 0; i < (int32_t)(sizeof kPads / sizeof kPads[0]) && i < task->childCount; i++)
            children[i] = (Task*)stageCreateEffect(kPads[i].x, kPads[i].y, kPads[i].frame, 0);
    stageUpdateCommon(task, children);
}

// Drawn only while the effect runs, so nothing shows on the frame it ends.
void drawEffect(void* effect, Layer* layer, int32_t idx) {
    if (static_cast<StageEffect*>(effect)->task.state == TASK_RUNNING) stageDrawEffect(effect, layer, idx);
}

}  // namespace

STAGE_MODULE_UPDATE(310, updateStory)

Task* WSTAG310_createCommand852(int32_t id) {
    StageEffect* e = stageCreateEffect(EFFECT_X, EFFECT_Y, EFFECT_FRAME, id);
    SOUND.playSound(PAD_SOUND);
    if (!e) return nullptr;
    e->task.update = WSTAG310_updateEffect;
    return &e->task;
}

void WSTAG310_updateEffect(Task* task, Task**) {
    StageEffect* e = reinterpret_cast<StageEffect*>(task);
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        task->key1 = e->x;
        task->key2 = e->y;
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (stageRunEffect(e, layer, drawEffect) == PAD_END) task->setState(task, TASK_DESTROY);
}
