// Stage 655.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events at P 16: the end of 430 sets 0x403E, which starts 431, whose end moves P to 17
// and closes the rule.
const StoryRule kRules655[] = {
    {STORY_NEW, {P_EQ(16), HOLDS(0x403E, 1)}, {EVENT(431, 0)}},
};

}  // namespace

STORY_END(655, 430, {0x403E, 1}, {0x7400, 1})
STORY_END(655, 431, SET_P(17), {0x800B, 1})

namespace {

const StoryEnd kEnds655[] = {END_ROW(655, 430), END_ROW(655, 431)};

}  // namespace

STAGE_MODULE_STORY(655, kRules655, kEnds655)
