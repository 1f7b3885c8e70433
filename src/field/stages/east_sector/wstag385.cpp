// Stage 385.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events: the end of 1275 sets 0x402D, which lets 1276 start, and 1276's end sets
// 0x402E, which stops a repeat.
const StoryRule kRules385[] = {
    {STORY_NEW, {HOLDS(0x402D, 1), HOLDS(0x402E, 0)}, {EVENT(1276, 0)}},
};

}  // namespace

STORY_END(385, 1275, {0x402D, 1}, {0x7400, 1})
STORY_END(385, 1276, {0x402E, 1}, {0x8168, 1})

namespace {

const StoryEnd kEnds385[] = {END_ROW(385, 1275), END_ROW(385, 1276)};

}  // namespace

STAGE_MODULE_STORY(385, kRules385, kEnds385)
