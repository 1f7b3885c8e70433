// Stage 440.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Starts event 152 at P 6; its end moves P to 7, so the rule stops holding.
const StoryRule kRules440[] = {
    {STORY_NEW, {P_EQ(6)}, {EVENT(152, 0)}},
};

}  // namespace

STORY_END(440, 152, SET_P(7))

namespace {

const StoryEnd kEnds440[] = {END_ROW(440, 152)};

}  // namespace

STAGE_MODULE_STORY(440, kRules440, kEnds440)
