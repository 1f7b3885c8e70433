// Stage 520.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Plays event 261 at progress 10 once event 260 has set 0x4002; its end moves progress to 11,
// which closes the rule.
const StoryRule kRules520[] = {
    {STORY_NEW, {P_EQ(10), HOLDS(0x4002, 1)}, {EVENT(261, 0)}},
};

}  // namespace

STORY_END(520, 260, {0x4002, 1}, {0x7400, 1})
STORY_END(520, 261, {0x800A, 1}, SET_P(11))
STORY_END(520, 695, SET_P(26))

namespace {

const StoryEnd kEnds520[] = {END_ROW(520, 260), END_ROW(520, 261), END_ROW(520, 695)};

}  // namespace

STAGE_MODULE_STORY(520, kRules520, kEnds520)
