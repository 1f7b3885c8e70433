// Stage 481: its console lamps, the tile cursors its update makes.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

const StoryRule kRules481[] = {
    {STORY_NEW, {}, {MAKE(WSTAG481_createTileCursors, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(481, kRules481)

Task* WSTAG481_createTileCursors() { return createTask(WSTAG481_updateTileCursors, sizeof(StageTileCursors), 0); }

void WSTAG481_updateTileCursors(Task* task, Task**) { stageRunTileCursors(reinterpret_cast<StageTileCursors*>(task)); }
