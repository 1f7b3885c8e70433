// Stage 300.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Chains events 570, 571 and 572: each end sets the value the next rule waits for, 0x404A and then
// 0x404B. The last sets 0x404C, which closes the chain at progress 22.
const StoryRule kRules300[] = {
    {STORY_NEW, {P_EQ(22), HOLDS(0x404A, 1), HOLDS(0x404B, 0)}, {EVENT(571, 0)}},
    {STORY_ELSE, {P_EQ(22), HOLDS(0x404B, 1), HOLDS(0x404C, 0)}, {EVENT(572, 0)}},
};

}  // namespace

STORY_END(300, 570, {0x404A, 1}, {0x0C11, 1}, {0x7401, 1})
STORY_END(300, 571, {0x404B, 1}, {0x7402, 1})
STORY_END(300, 572, {0x404C, 1})

namespace {

const StoryEnd kEnds300[] = {END_ROW(300, 570), END_ROW(300, 571), END_ROW(300, 572)};

}  // namespace

STAGE_MODULE_STORY(300, kRules300, kEnds300)
