// Stage 535.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 1263 follows event 1262: the end of 1262 carries 0x4055 at 1, and 1263's carries 0x4056,
// which stops the rule.
const StoryRule kRules535[] = {
    {STORY_NEW, {HOLDS(0x4055, 1), HOLDS(0x4056, 0)}, {EVENT(1263, 0)}},
};

}  // namespace

STORY_END(535, 1262, {0x4055, 1}, {0x7400, 1})
STORY_END(535, 1263, {0x4056, 1}, {0x8666, 1})

namespace {

const StoryEnd kEnds535[] = {END_ROW(535, 1262), END_ROW(535, 1263)};

}  // namespace

STAGE_MODULE_STORY(535, kRules535, kEnds535)
