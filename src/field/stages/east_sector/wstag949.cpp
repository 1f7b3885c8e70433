// Stage 949: its far sprites, made by its story task on its first frame.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

enum { FAR_SHEET_FILE_949 = 2329 };

const StoryRule kRules949[] = {
    {STORY_NEW, {}, {MAKE(WSTAG949_createFarSprites, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(949, kRules949)

Task* WSTAG949_createFarSprites() { return createTask(WSTAG949_updateFarSprites, sizeof(StageTask), 0); }

void WSTAG949_updateFarSprites(Task* task, Task**) { stageRunFarSprites(task, FAR_SHEET_FILE_949); }
