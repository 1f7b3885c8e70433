// Stage 475.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Picks one event from a single chain, so order matters: at P 8, a clear 0x1C43 gives 181 before
// 0x1A17 is looked at. Event 180 sets 0x1A17, which leads to 190, then 200 once 0x1A19 is set.
// Event 230 follows at P 9 with 0x8015 set, and moves P to 10.
const StoryRule kRules475[] = {
    {STORY_NEW, {P_EQ(8), HOLDS(0x1A17, 0), HOLDS(0x1C43, 1)}, {EVENT(180, 0)}},
    {STORY_ELSE, {P_EQ(8), HOLDS(0x1C43, 0)}, {EVENT(181, 0)}},
    {STORY_ELSE, {HOLDS(0x1A17, 1), HOLDS(0x1A19, 0)}, {EVENT(190, 0)}},
    {STORY_ELSE, {HOLDS(0x1A17, 1), HOLDS(0x1A19, 1), HOLDS(0x8015, 0)}, {EVENT(200, 0)}},
    {STORY_ELSE, {P_EQ(9), HOLDS(0x8015, 1)}, {EVENT(230, 0)}},
};

}  // namespace

STORY_END(475, 180, {0x1A17, 1})
STORY_END(475, 230, SET_P(10), {0x800D, 1})

namespace {

const StoryEnd kEnds475[] = {END_ROW(475, 180), END_ROW(475, 230)};

}  // namespace

STAGE_MODULE_STORY(475, kRules475, kEnds475)
