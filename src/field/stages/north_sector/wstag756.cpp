// Stage 756.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 910's end sets 0x405B, which at P 35 starts event 911; its end moves P to 36 and closes
// the rule.
const StoryRule kRules756[] = {
    {STORY_NEW, {P_EQ(35), HOLDS(0x405B, 1)}, {EVENT(911, 0)}},
};

}  // namespace

STORY_END(756, 910, {0x405B, 1}, {0x7400, 1})
STORY_END(756, 911, SET_P(36), {0x8019, 1})

namespace {

const StoryEnd kEnds756[] = {END_ROW(756, 910), END_ROW(756, 911)};

}  // namespace

STAGE_MODULE_STORY(756, kRules756, kEnds756)
