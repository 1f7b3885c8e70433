// Stage 525.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 1274 follows event 1273: the end of 1273 carries 0x402B at 1, and the end of 1274 carries
// 0x402C, which stops the rule.
const StoryRule kRules525[] = {
    {STORY_NEW, {HOLDS(0x402B, 1), HOLDS(0x402C, 0)}, {EVENT(1274, 0)}},
};

}  // namespace

STORY_END(525, 550, {0x4003, 1})
STORY_END(525, 1273, {0x402B, 1}, {0x7400, 1})
STORY_END(525, 1274, {0x402C, 1}, {0x8013, 1})

namespace {

const StoryEnd kEnds525[] = {END_ROW(525, 550), END_ROW(525, 1273), END_ROW(525, 1274)};

}  // namespace

STAGE_MODULE_STORY(525, kRules525, kEnds525)
