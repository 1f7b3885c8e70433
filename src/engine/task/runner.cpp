/*
 * Runs the task tree, one step per task. A step updates the task and then its children, while a
 * task that enters the step in TASK_DESTROY gets a last update, is destroyed and yields null,
 * which its holder stores in place of the pointer. taskRun first drops a stale fighter cache, and
 * taskKill forces the last step at once.
 */
#include "engine/file.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "battle/battle_mode/battle.h"
#include "field/stage_tiles.h"
#include "task_runner.h"

#include <cstring>

namespace {

// Handed to updates of tasks without a children array. Updates may write
// into it, so it is cleared before every use.
Task* sharedChildren[TASK_SHARED_CHILDREN_BYTES / sizeof(Task*)];

// What a wanderer that lost its tile animates instead; nothing draws it.
StageTile sharedTile;

FighterCacheWatch fighterWatch;

Task** childrenFor(Task* t) {
    if (t->children) return t->children;
    memset(sharedChildren, 0, sizeof sharedChildren);
    return sharedChildren;
}

void mendWandererTile(Task* t) {
    if (t->update != WSTAG460_updateWanderer || t->state == TASK_FIRST) return;
    StageTileAnim& anim = ((StageWanderer*)t)->tile;
    if (anim.tile) return;
    memset(&sharedTile, 0, sizeof sharedTile);
    anim.tile = &sharedTile;
}

bool held(const Task* t) { return t->state == TASK_RUNNING && t->paused != 0; }

}  // namespace

Task* hostRunTaskOnce(Task* t) {
    // Read before the update: a task that sets TASK_DESTROY on itself now is destroyed in its next
    // step, after one more update.
    bool dying = t->state == TASK_DESTROY;
    if (held(t)) {
        if (t->paused > 0) t->paused = -1;
    } else if (t->update) {
        mendWandererTile(t);
        t->update(t, childrenFor(t));
    }
    if (dying) {
        t->destroy(t);
        return nullptr;
    }
    // Asked again because the update may just have paused the task, which holds its children too.
    if (!held(t)) TASK_REGISTRY.funcs.runChildren(t);
    return t;
}

void taskRunChildren(Task* t) {
    for (int32_t i = 0; t->children && i < t->childCount; i++)
        if (t->children[i]) t->children[i] = hostRunTaskOnce(t->children[i]);
}

Task* taskRun(Task* t) {
    if (!t) return nullptr;
    int32_t sectors = 0;
    const uint8_t* fighters = fileCacheHeld(FIGHTERS_FILE, &sectors);
    pcDropStaleFighterCache(&fighterWatch, &FIGHTSTG_fighterCache, fighters, sectors);
    return hostRunTaskOnce(t);
}

void taskKill(Task* t) {
    if (!t) return;
    // This also lifts a pause, which holds only in TASK_RUNNING, so the last update does run.
    t->state = TASK_DESTROY;
    hostRunTaskOnce(t);
}
