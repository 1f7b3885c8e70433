// Handing a stage object to the story task: it lives in one of the task's
// child slots while the stage runs.
#include "field/stage_objects.h"

void stageAdopt(Task* story, Task* child) {
    if (!child) return;
    for (int32_t i = 0; i < story->childCount; i++)
        if (!story->children[i]) {
            story->children[i] = child;
            return;
        }
    destroyTask(child);
}
