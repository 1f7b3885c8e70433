// The hub stage (mode 0x210), built into the field rather than a stage
// module: its setup, and the story task that shows the checkpoint marker,
// keeps the lift and offers a checkpoint at sixteen points of the story.
#pragma once

#include <cstdint>

#include "engine/task.h"
#include "field/field_actors.h"
#include "field/field_events.h"

enum {
    HUB_CHECKPOINTS = 16,
    HUB_OBJECTS = 13,
    HUB_SLOTS = 5,
    HUB_EVENTS = 66,
    HUB_STORY_CHILD_LIFT = 0,
    HUB_STORY_CHILD_SCRIPT = 1,
    HUB_STORY_CHILDREN = 2,
};

// The progress values that offer a checkpoint, as bits over progress 0-39.
constexpr uint64_t HUB_CHECKPOINT_MASK = 0xF4D5415120ull;

struct ProgressEvent {
    int32_t progress;   // -1 ends the table
    int32_t flag;       // must test 0: the checkpoint's done flag
    int32_t condition;  // must test 1: enough money
    int16_t script;     // started first
    int16_t nextScript; // started when the first has ended
};

struct StoryEvents {
    Task task;
    void* owner;
    int32_t script;  // the event still to start, 0 none
};

extern StageTile FIELDSTG_mapObjects[HUB_OBJECTS + 1];
extern StageSlot FIELDSTG_slots[HUB_SLOTS];
extern FieldEvent FIELDSTG_events[HUB_EVENTS + 1];
extern const ProgressEvent FIELDSTG_progressEvents[HUB_CHECKPOINTS + 1];
extern void (*const FIELDSTG_initFuncs[1])();

// 1 when the story progress offers a checkpoint.
int32_t hubIsCheckpointProgress(int32_t progress);
Task* FIELDSTG_createStoryEvents(void* owner);
void FIELDSTG_setupField();
void FIELDSTG_runStoryEvents(Task* task, Task** children);
