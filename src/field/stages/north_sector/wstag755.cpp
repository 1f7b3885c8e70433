// Stage 755.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 780's end sets 0x4001, which at P 30 starts event 781; its end moves P to 31 and closes
// the rule.
const StoryRule kRules755[] = {
    {STORY_NEW, {P_EQ(30), HOLDS(0x4001, 1)}, {EVENT(781, 0)}},
};

}  // namespace

STORY_END(755, 780, {0x4001, 1}, {0x7400, 1})
STORY_END(755, 781, SET_P(31), {0x800C, 1})

namespace {

const StoryEnd kEnds755[] = {END_ROW(755, 780), END_ROW(755, 781)};

}  // namespace

STAGE_MODULE_STORY(755, kRules755, kEnds755)
