// Stage 606.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events: the end of 1289 sets 0x407E, which lets the rule start 1290, whose end sets
// 0x407F and bars a repeat.
const StoryRule kRules606[] = {
    {STORY_NEW, {HOLDS(0x407E, 1), HOLDS(0x407F, 0)}, {EVENT(1290, 0)}},
};

}  // namespace

STORY_END(606, 1289, {0x407E, 1}, {0x7400, 1})
STORY_END(606, 1290, {0x407F, 1}, {0x8B0E, 1})

namespace {

const StoryEnd kEnds606[] = {END_ROW(606, 1289), END_ROW(606, 1290)};

}  // namespace

STAGE_MODULE_STORY(606, kRules606, kEnds606)
