// Stage 550.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events: the end of 1269 sets 0x4027, which lets the rule start 1270, whose end sets
// 0x4028 and bars a repeat.
const StoryRule kRules550[] = {
    {STORY_NEW, {HOLDS(0x4027, 1), HOLDS(0x4028, 0)}, {EVENT(1270, 0)}},
};

}  // namespace

STORY_END(550, 1269, {0x4027, 1}, {0x7400, 1})
STORY_END(550, 1270, {0x4028, 1}, {0x8027, 1})

namespace {

const StoryEnd kEnds550[] = {END_ROW(550, 1269), END_ROW(550, 1270)};

}  // namespace

STAGE_MODULE_STORY(550, kRules550, kEnds550)
