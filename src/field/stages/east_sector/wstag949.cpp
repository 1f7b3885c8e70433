// Stage 949: its far sprites, made by its story task on its first frame.
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

enum { FAR_SHEET_FILE = 2329 };

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST) stageAdopt(task, WSTAG949_createFarSprites());
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(949, updateStory)

Task* WSTAG949_createFarSprites() { return createTask(WSTAG949_updateFarSprites, sizeof(StageTask), 0); }

void WSTAG949_updateFarSprites(Task* task, Task**) { stageRunFarSprites(task, FAR_SHEET_FILE); }
