// Stage 445.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 1265's end sets 0x4023, which starts event 1266; its end sets 0x4024 and closes the rule.
const StoryRule kRules445[] = {
    {STORY_NEW, {HOLDS(0x4023, 1), HOLDS(0x4024, 0)}, {EVENT(1266, 0)}},
};

}  // namespace

STORY_END(445, 1265, {0x4023, 1}, {0x7401, 1})
STORY_END(445, 1266, {0x4024, 1}, {0x8006, 1})

namespace {

const StoryEnd kEnds445[] = {END_ROW(445, 1265), END_ROW(445, 1266)};

}  // namespace

STAGE_MODULE_STORY(445, kRules445, kEnds445)
