// Stage 376.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events: the end of 1283 sets 0x4078, which lets 1284 start, and 1284's end sets
// 0x4079, which stops a repeat.
const StoryRule kRules376[] = {
    {STORY_NEW, {HOLDS(0x4078, 1), HOLDS(0x4079, 0)}, {EVENT(1284, 0)}},
};

}  // namespace

STORY_END(376, 1283, {0x4078, 1}, {0x7401, 1})
STORY_END(376, 1284, {0x4079, 1}, {0x8AF2, 1})

namespace {

const StoryEnd kEnds376[] = {END_ROW(376, 1283), END_ROW(376, 1284)};

}  // namespace

STAGE_MODULE_STORY(376, kRules376, kEnds376)
