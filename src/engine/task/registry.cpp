/*
 * Keeps a fixed table of tasks that can be searched by id and two keys. Adding takes the first
 * empty slot and removing empties it without moving the others, so slot order need not be creation
 * order. A search keeps its criteria and position in TASK_REGISTRY itself, so there is one search
 * at a time: a new find replaces the one that findNext was continuing.
 */
#include "engine/task.h"

#include "task_runner.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

const int32_t kActorId = 5;

bool isBalloonId(int32_t id) { return id >= 803 && id <= 806; }

bool isTraced(const Task* t) { return t->id == kActorId || isBalloonId(t->id); }

bool traceOn() { return plogOn(kLogTasks, PLOG_TRACE); }

void registryClear() {
    for (Task*& slot : TASK_REGISTRY.tasks) slot = nullptr;
}

void registryAdd(Task* t) {
    for (int32_t i = 0; i < TASK_REGISTRY_SLOTS; i++) {
        if (TASK_REGISTRY.tasks[i]) continue;
        TASK_REGISTRY.tasks[i] = t;
        if (isTraced(t) && traceOn()) plogLine(kLogTasks, "register id=%d (0x%x) slot=%d\n", t->id, t->id, i);
        return;
    }
    // With no empty slot the task stays unregistered and find cannot return it.
    if (t->id == kActorId) plogLine(kLogTasks, "registry FULL, actor DROPPED\n");
}

void registryRemove(Task* t) {
    int32_t slot = -1;
    for (int32_t i = 0; i < TASK_REGISTRY_SLOTS && slot < 0; i++)
        if (TASK_REGISTRY.tasks[i] == t) slot = i;
    // destroyTask calls this for unregistered tasks too, such as those created with id 0; they end
    // here.
    if (slot < 0) return;
    TASK_REGISTRY.tasks[slot] = nullptr;
    if (isTraced(t) && traceOn())
        plogLine(kLogTasks, "unregister id=%d (0x%x) key1=%d key2=%d state=%d slot=%d\n", t->id, t->id, t->key1, t->key2,
                 t->state, slot);
    // The task's own slot is already empty, so a balloon being removed does not report itself.
    for (int32_t i = 0; i < TASK_REGISTRY_SLOTS; i++) {
        const Task* other = TASK_REGISTRY.tasks[i];
        if (other && isBalloonId(other->id)) {
            plogLine(kLogTasks, "unregister id=%d (0x%x) state=%d slot=%d with balloon id=%d (0x%x) ALIVE slot=%d\n",
                     t->id, t->id, t->state, slot, other->id, other->id, i);
            return;
        }
    }
}

// A wanted value of -1 matches anything: find(5, -1, 0) accepts id 5 with whatever key1, but only
// key2 0.
bool matches(int32_t want, int32_t have) { return want == -1 || want == have; }

Task* registryFindNext() {
    TaskRegistry& r = TASK_REGISTRY;
    for (int32_t i = r.findNext < 0 ? 0 : r.findNext; i < TASK_REGISTRY_SLOTS; i++) {
        Task* t = r.tasks[i];
        if (t && matches(r.findId, t->id) && matches(r.findKey1, t->key1) && matches(r.findKey2, t->key2)) {
            // A hit in slot 3 makes the next call start at slot 4. After a miss the position stays
            // at the end, so further calls give null until a new find.
            r.findNext = i + 1;
            return t;
        }
    }
    r.findNext = TASK_REGISTRY_SLOTS;
    return nullptr;
}

Task* registryFind(int32_t id, int32_t key1, int32_t key2) {
    TaskRegistry& r = TASK_REGISTRY;
    r.findId = id;
    r.findKey1 = key1;
    r.findKey2 = key2;
    r.findNext = 0;
    Task* hit = registryFindNext();
    if (id == kActorId && !(key1 == -1 && key2 == 0) && traceOn()) {
        if (hit)
            plogLine(kLogTasks, "actor find key1=%d key2=%d -> hit id=%d key1=%d key2=%d\n", key1, key2, hit->id,
                     hit->key1, hit->key2);
        else
            plogLine(kLogTasks, "actor find key1=%d key2=%d -> MISS\n", key1, key2);
    }
    return hit;
}

}  // namespace

TaskRegistry TASK_REGISTRY = {
    {}, 0, 0, 0, 0,
    {registryClear, registryAdd, registryRemove, registryFind, registryFindNext, taskRunChildren, taskRun, taskKill},
};
