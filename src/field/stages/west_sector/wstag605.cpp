// Stage 605.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events at P 17: the end of 510 sets 0x40A6, which starts 511, whose end moves P to 18
// and closes the rule.
const StoryRule kRules605[] = {
    {STORY_NEW, {P_EQ(17), HOLDS(0x40A6, 1)}, {EVENT(511, 0)}},
};

}  // namespace

STORY_END(605, 511, {0x8680, 1}, SET_P(18))
STORY_END(605, 510, {0x40A6, 1}, {0x7400, 1})

namespace {

const StoryEnd kEnds605[] = {END_ROW(605, 511), END_ROW(605, 510)};

}  // namespace

STAGE_MODULE_STORY(605, kRules605, kEnds605)
