// Stage 565.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains two events: the end of 1271 sets 0x4029, which lets the rule start 1272, whose end sets
// 0x402A and bars a repeat.
const StoryRule kRules565[] = {
    {STORY_NEW, {HOLDS(0x4029, 1), HOLDS(0x402A, 0)}, {EVENT(1272, 0)}},
};

}  // namespace

STORY_END(565, 1271, {0x4029, 1}, {0x7400, 1})
STORY_END(565, 1272, {0x402A, 1}, {0x8026, 1})

namespace {

const StoryEnd kEnds565[] = {END_ROW(565, 1271), END_ROW(565, 1272)};

}  // namespace

STAGE_MODULE_STORY(565, kRules565, kEnds565)
