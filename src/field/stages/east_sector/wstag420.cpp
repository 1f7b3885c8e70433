// Stage 420.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 70's end sets 0x4012, which together with P 4 starts event 71, whose end moves P to 5 and
// closes the rule.
const StoryRule kRules420[] = {
    {STORY_NEW, {P_EQ(4), HOLDS(0x4012, 1)}, {EVENT(71, 0)}},
};

}  // namespace

STORY_END(420, 70, {0x4012, 1}, {0x7401, 1})
STORY_END(420, 71, {0x8028, 1}, {0x8009, 1}, SET_P(5))

namespace {

const StoryEnd kEnds420[] = {END_ROW(420, 70), END_ROW(420, 71)};

}  // namespace

STAGE_MODULE_STORY(420, kRules420, kEnds420)
