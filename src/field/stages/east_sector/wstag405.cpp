// Stage 405.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// Makes its tile animations without any condition; event 60's end sets 0x400F, which at P 4 lets
// 61 start, and 61's end sets 0x4010 to stop a repeat.
const StoryRule kRules405[] = {
    {STORY_NEW, {P_EQ(4), HOLDS(0x400F, 1), HOLDS(0x4010, 0)}, {EVENT(61, 0)}},
    {STORY_NEW, {}, {MAKE(createTileAnims, 405, 1)}},
};

}  // namespace

STORY_END(405, 60, {0x400F, 1}, {0x7400, 1})
STORY_END(405, 61, {0x4010, 1}, {0x8699, 1})

namespace {

const StoryEnd kEnds405[] = {END_ROW(405, 60), END_ROW(405, 61)};

}  // namespace

STAGE_MODULE_STORY(405, kRules405, kEnds405)
