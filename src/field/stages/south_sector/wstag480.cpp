// Stage 480: its console lamps, the tile cursors its update makes.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Makes the tile cursor task on setup and keeps it in child slot 1. Event 171 starts when P is 7
// and 0x4000 holds 1, the value event 170's end carries; its own end sets P to 8, so the rule
// stops matching.
const StoryRule kRules480[] = {
    {STORY_NEW, {}, {MAKE(WSTAG480_createTileCursors, 1)}},
    {STORY_NEW, {P_EQ(7), HOLDS(0x4000, 1)}, {EVENT(171, 0)}},
};

}  // namespace

STORY_END(480, 170, {0x4000, 1}, {0x7400, 1})
STORY_END(480, 171, SET_P(8))

namespace {

const StoryEnd kEnds480[] = {END_ROW(480, 170), END_ROW(480, 171)};

}  // namespace

STAGE_MODULE_STORY(480, kRules480, kEnds480)

Task* WSTAG480_createTileCursors() { return createTask(WSTAG480_updateTileCursors, sizeof(StageTileCursors), 0); }

void WSTAG480_updateTileCursors(Task* task, Task**) { stageRunTileCursors(reinterpret_cast<StageTileCursors*>(task)); }
