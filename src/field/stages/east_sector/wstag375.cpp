// Stage 375: its far sprites, made by its story task on its first frame.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Makes the far-sprite task without any condition and chains two events: the end of 1260 sets
// 0x4053, which lets the second rule start 1261, and the end of 1261 sets 0x4054, which shuts that
// rule again.
enum { FAR_SHEET_FILE_375 = 447 };

const StoryRule kRules375[] = {
    {STORY_NEW, {}, {MAKE(WSTAG375_createFarSprites, 0)}},
    {STORY_NEW, {HOLDS(0x4053, 1), HOLDS(0x4054, 0)}, {EVENT(1261, 1)}},
};

}  // namespace

STORY_END(375, 1260, {0x4053, 1}, {0x7400, 1})
STORY_END(375, 1261, {0x868D, 1}, {0x4054, 1})

namespace {

const StoryEnd kEnds375[] = {END_ROW(375, 1260), END_ROW(375, 1261)};

}  // namespace

STAGE_MODULE_STORY(375, kRules375, kEnds375)

Task* WSTAG375_createFarSprites() { return createTask(WSTAG375_updateFarSprites, sizeof(StageTask), 0); }

// The shared runner does the work; the stage adds only its sheet file.
void WSTAG375_updateFarSprites(Task* task, Task**) { stageRunFarSprites(task, FAR_SHEET_FILE_375); }
