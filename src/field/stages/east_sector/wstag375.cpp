// Stage 375: its far sprites, made by its story task on its first frame.
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

enum { FAR_SHEET_FILE = 447 };

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST) stageAdopt(task, WSTAG375_createFarSprites());
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(375, updateStory)

Task* WSTAG375_createFarSprites() { return createTask(WSTAG375_updateFarSprites, sizeof(StageTask), 0); }

void WSTAG375_updateFarSprites(Task* task, Task**) { stageRunFarSprites(task, FAR_SHEET_FILE); }
