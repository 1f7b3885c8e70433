// Tasks: the head of every game object, ticked once per frame in a tree, and
// the registry of 100 slots in which tasks that others must find are entered.
#pragma once

#include <cstdint>

enum TaskState { TASK_FIRST = 0, TASK_RUNNING = 1, TASK_LEAVING = 2, TASK_DESTROY = 3 };

enum { TASK_REGISTRY_SLOTS = 100, TASK_SHARED_CHILDREN_BYTES = 128 };

struct Task;
typedef void (*TaskUpdate)(Task* task, Task** children);

struct Task {
    int32_t id;
    int32_t key1;
    int32_t key2;
    int32_t state;
    int32_t substate;
    int32_t step;
    int32_t counter;
    int32_t paused;
    int32_t childCount;
    Task** children;
    void (*setState)(Task* task, int32_t value);
    void (*setSubstate)(Task* task, int32_t value);
    void (*setStep)(Task* task, int32_t value);
    void (*setCounter)(Task* task, int32_t value);
    void (*nextState)(Task* task);
    void (*nextSubstate)(Task* task);
    void (*nextStep)(Task* task);
    void (*tickCounter)(Task* task);
    TaskUpdate update;
    void (*destroy)(Task* task);
};

struct TaskFuncs {
    void (*clear)();
    void (*add)(Task* task);
    void (*remove)(Task* task);
    Task* (*find)(int32_t id, int32_t key1, int32_t key2);
    Task* (*findNext)();
    void (*runChildren)(Task* task);
    Task* (*run)(Task* task);
    void (*kill)(Task* task);
};

struct TaskRegistry {
    Task* tasks[TASK_REGISTRY_SLOTS];
    int32_t findId;
    int32_t findKey1;
    int32_t findKey2;
    int32_t findNext;
    TaskFuncs funcs;
};

extern TaskRegistry TASK_REGISTRY;

// `size` is the record's size in bytes (at least a `Task`); `childrenSize` is
// the children array's size in bytes, so callers pass n * sizeof(Task*).
// Both are zeroed tag-2 heap blocks. Returns null, with a line on channel
// "tasks", when the heap cannot supply them.
Task* createTaskWithId(TaskUpdate update, int32_t size, int32_t childrenSize, int32_t id);
Task* createTask(TaskUpdate update, int32_t size, int32_t childrenSize);
void destroyTask(Task* task);
// The set-state operation every created task carries: a heap block whose
// record has it is a task.
void taskSetState(Task* task, int32_t value);

// Runs one task (and, unless it is held or gone, its children); returns the
// task, or null when it was destroyed.
Task* hostRunTaskOnce(Task* task);

// The battle's fighter cache points into the cached fighters file; it is
// dropped (id 0, both pointers null) when that file left the cache or moved.
// `fileData` is the cached file's data (null when not cached).
struct FighterCache;
struct FighterCacheWatch {
    uintptr_t base;  // 0: nothing remembered
};
void pcDropStaleFighterCache(FighterCacheWatch* watch, FighterCache* cache, const uint8_t* fileData,
                             int32_t sectorCount);
