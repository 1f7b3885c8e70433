// Stage 538.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 1288 follows event 1287: the end of 1287 carries 0x407C at 1, and 1288's carries 0x407D,
// which stops the rule.
const StoryRule kRules538[] = {
    {STORY_NEW, {HOLDS(0x407C, 1), HOLDS(0x407D, 0)}, {EVENT(1288, 0)}},
};

}  // namespace

STORY_END(538, 1287, {0x407C, 1}, {0x7400, 1})
STORY_END(538, 1288, {0x407D, 1}, {0x8B00, 1})

namespace {

const StoryEnd kEnds538[] = {END_ROW(538, 1287), END_ROW(538, 1288)};

}  // namespace

STAGE_MODULE_STORY(538, kRules538, kEnds538)
