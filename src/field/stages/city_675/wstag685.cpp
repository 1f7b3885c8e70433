// Stage 685.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Plays event 413 at progress 15; its end moves progress to 16, which closes the rule. Event 690
// ends at progress 25.
const StoryRule kRules685[] = {
    {STORY_NEW, {P_EQ(15)}, {EVENT(413, 0)}},
};

}  // namespace

STORY_END(685, 413, SET_P(16))
STORY_END(685, 421, {0x4020, 1})
STORY_END(685, 690, SET_P(25))

namespace {

const StoryEnd kEnds685[] = {END_ROW(685, 413), END_ROW(685, 421), END_ROW(685, 690)};

}  // namespace

STAGE_MODULE_STORY(685, kRules685, kEnds685)
