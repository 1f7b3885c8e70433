// Stage 615.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events at P 18: the end of 530 sets 0x4039, which starts 531, whose end moves P to 19
// and closes the rule.
const StoryRule kRules615[] = {
    {STORY_NEW, {P_EQ(18), HOLDS(0x4039, 1)}, {EVENT(531, 0)}},
};

}  // namespace

STORY_END(615, 530, {0x4039, 1}, {0x7400, 1})
STORY_END(615, 531, SET_P(19))

namespace {

const StoryEnd kEnds615[] = {END_ROW(615, 530), END_ROW(615, 531)};

}  // namespace

STAGE_MODULE_STORY(615, kRules615, kEnds615)
