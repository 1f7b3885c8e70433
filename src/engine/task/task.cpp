/*
 * Creates and destroys task records and supplies the setters for their progress. State, substate,
 * step and counter are nested levels, and setting one zeroes those below it. The record and its
 * children array are separate zeroed blocks under HEAP_TAG_MODE, so freeing that tag removes them
 * without destroyTask being called.
 */
#include "engine/task.h"

#include "engine/heap.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

void taskSetState(Task* t, int32_t value) {
    t->state = value;
    t->substate = 0;
    t->step = 0;
    t->counter = 0;
}

namespace {

void setSubstate(Task* t, int32_t value) {
    t->substate = value;
    t->step = 0;
    t->counter = 0;
}

void setStep(Task* t, int32_t value) {
    t->step = value;
    t->counter = 0;
}

void setCounter(Task* t, int32_t value) { t->counter = value; }

// From state 1, substate 2, step 3, counter 40 this leads to 2, 0, 0, 0.
void nextState(Task* t) { taskSetState(t, t->state + 1); }

void nextSubstate(Task* t) { setSubstate(t, t->substate + 1); }

void nextStep(Task* t) { setStep(t, t->step + 1); }

void tickCounter(Task* t) { t->counter++; }

void* allocZeroedExact(int32_t size) {
    void* data = HEAP.alloc(size, HEAP_TAG_MODE);
    HEAP.zero(data, size);
    return data;
}

}  // namespace

Task* createTaskWithId(TaskUpdate update, int32_t size, int32_t childrenSize, int32_t id) {
    // A record smaller than its own header would be written past its end.
    if (size < (int32_t)sizeof(Task)) size = (int32_t)sizeof(Task);
    if (childrenSize < 0) childrenSize = 0;
    Task* t = (Task*)allocZeroedExact(size);
    if (!t) {
        plogLine(kLogTasks, "no memory for a task record of %d bytes (id=%d)\n", size, id);
        return nullptr;
    }
    if (childrenSize > 0) {
        t->children = (Task**)allocZeroedExact(childrenSize);
        if (!t->children) {
            plogLine(kLogTasks, "no memory for a children array of %d bytes (id=%d)\n", childrenSize, id);
            HEAP.free(t);
            return nullptr;
        }
        // childrenSize counts bytes: with 8-byte pointers, 24 gives three slots. At 0 the array
        // stays null and the runner lends its shared one.
        t->childCount = childrenSize / (int32_t)sizeof(Task*);
    }
    t->setState = taskSetState;
    t->setSubstate = setSubstate;
    t->setStep = setStep;
    t->setCounter = setCounter;
    t->nextState = nextState;
    t->nextSubstate = nextSubstate;
    t->nextStep = nextStep;
    t->tickCounter = tickCounter;
    t->update = update;
    t->destroy = destroyTask;
    // Id 0 means the task is not registered and cannot be found.
    if (id != 0) {
        t->id = id;
        TASK_REGISTRY.funcs.add(t);
    }
    return t;
}

Task* createTask(TaskUpdate update, int32_t size, int32_t childrenSize) {
    return createTaskWithId(update, size, childrenSize, 0);
}

void destroyTask(Task* t) {
    // Children go first, while this record and its array still exist for their last updates.
    for (int32_t i = 0; t->children && i < t->childCount; i++)
        if (t->children[i]) TASK_REGISTRY.funcs.kill(t->children[i]);
    HEAP.free(t->children);
    // Has to precede the free: remove reads the record, and its slot must not outlive it.
    TASK_REGISTRY.funcs.remove(t);
    HEAP.free(t);
}
