// Stage 285.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 40 comes first while 0x4005 is 0. Event 271 of stage 212 sets that flag, which lets event
// 272 run at P 11 and clear it again.
const StoryRule kRules285[] = {
    {STORY_NEW, {HOLDS(0x4005, 0)}, {EVENT(40, 0)}},
    {STORY_ELSE, {P_EQ(11)}, {EVENT(272, 0)}},
    {STORY_ELSE, {P_EQ(13), HOLDS(0x1C0C, 0)}, {EVENT(340, 0)}},
};

}  // namespace

STORY_END(285, 272, {0x4005, 0})
STORY_END(285, 340, {0x1C0C, 1})

namespace {

const StoryEnd kEnds285[] = {END_ROW(285, 272), END_ROW(285, 340)};

}  // namespace

STAGE_MODULE_STORY(285, kRules285, kEnds285)
