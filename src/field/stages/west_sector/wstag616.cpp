// Stage 616.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events: the end of 1291 sets 0x4080, which lets the rule start 1292, whose end sets
// 0x4081 and bars a repeat.
const StoryRule kRules616[] = {
    {STORY_NEW, {HOLDS(0x4080, 1), HOLDS(0x4081, 0)}, {EVENT(1292, 0)}},
};

}  // namespace

STORY_END(616, 1291, {0x4080, 1}, {0x7400, 1})
STORY_END(616, 1292, {0x4081, 1}, {0x8F42, 1})

namespace {

const StoryEnd kEnds616[] = {END_ROW(616, 1291), END_ROW(616, 1292)};

}  // namespace

STAGE_MODULE_STORY(616, kRules616, kEnds616)
