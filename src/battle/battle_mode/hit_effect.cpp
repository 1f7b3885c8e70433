// The hit effect: the partner struck by something outside a technique, shown
// as a burst on the screen, then the partner's own reaction script.
#include "battle/battle_mode/sequences.h"
#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/sound.h"

// Plays one short scene as a task. Its first state looks up the models, the battle camera and the
// effect's sheet, then waits until the sheet's file is no longer loading. The running state turns
// the camera and starts burst and sound together, starts the reaction after a delay, and ends once
// that script's child slot is empty.
const SVECTOR FIGHTSTG_hitEffectPos = {0, 120, 32767, 0};

namespace {

enum : uint32_t { HIT_SOUND = 0x800429BFu };
enum { REACTION_DELAY = 10 };

}  // namespace

Task* FIGHTSTG_startHitEffect(int32_t result, int32_t) {
    HitEffect* h = (HitEffect*)createTask(FIGHTSTG_updateHitEffect, sizeof(HitEffect), sizeof(HitEffectChildren));
    if (!h) return nullptr;
    h->result = result;
    return &h->task;
}

void FIGHTSTG_updateHitEffect(Task* t, Task** children) {
    HitEffect* h = (HitEffect*)t;
    HitEffectChildren* c = (HitEffectChildren*)children;
    if (t->state == TASK_FIRST) {
        // Step 1 keeps these lookups from running again on each update spent waiting for the file.
        if (t->step == 0) {
            h->models = battleModels();
            h->camera = (BattleCamera*)TASK_REGISTRY.funcs.find(BATTLE_CAMERA_ID, -1, -1);
            FIGHTSTG_findEffectSheet(HIT_EFFECT, &h->effectImages, &h->sheet, &h->texPos);
            t->setStep(t, 1);
        }
        // Asking also requests the file.
        if (h->sheet && FILE_CACHE.isLoading(h->sheet >> 16)) return;
        t->setState(t, TASK_RUNNING);
        return;
    }
    if (t->state != TASK_RUNNING) return;
    switch (t->substate) {
        case 0:
            if (h->camera) h->camera->set(h->camera, h->camera->getEnemyView(h->camera));
            c->effect = FIGHTSTG_startSpriteEffect(HIT_EFFECT, FIGHTSTG_hitEffectPos);
            SOUND.playSound((int32_t)HIT_SOUND);
            t->setSubstate(t, 1);
            return;
        case 1:
            t->counter += GFX.funcs.getFrameTime();
            // The counter sums frame time, not updates: from 0 at 2 per update, the reaction
            // starts on the fifth.
            if (t->counter < REACTION_DELAY) return;
            c->script = FIGHTSTG_createBattleScript();
            if (c->script) {
                c->script->enemy = 0;
                c->script->index = h->result + 1;
            }
            t->setSubstate(t, 2);
            return;
        default:
            // A script that could not be created also leaves the slot empty, so the task still
            // ends.
            if (!c->script) t->setState(t, TASK_DESTROY);
    }
}
