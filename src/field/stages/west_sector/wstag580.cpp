// Stage 580.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Starts event 440 at P 17 or event 520 at P 18, and the end of each sets the flag that closes its
// own rule.
const StoryRule kRules580[] = {
    {STORY_NEW, {P_EQ(17), HOLDS(0x403C, 0)}, {EVENT(440, 0)}},
    {STORY_ELSE, {P_EQ(18), HOLDS(0x4038, 0)}, {EVENT(520, 0)}},
};

}  // namespace

// The ends of 450 to 500 have no rule in this table; 0x1C20, set by 450, is what the rule of stage
// 585 waits for.
STORY_END(580, 440, {0x403C, 1}, {0x1C1F, 1})
STORY_END(580, 450, {0x4021, 1}, {0x1C20, 1})
STORY_END(580, 470, {0x4034, 1}, {0x1C22, 1})
STORY_END(580, 480, {0x4035, 1}, {0x1C23, 1})
STORY_END(580, 490, {0x4036, 1}, {0x1C24, 1})
STORY_END(580, 500, {0x4037, 1}, {0x1C25, 1})
STORY_END(580, 520, {0x4038, 1})

namespace {

const StoryEnd kEnds580[] = {
    END_ROW(580, 440),
    END_ROW(580, 450),
    END_ROW(580, 470),
    END_ROW(580, 480),
    END_ROW(580, 490),
    END_ROW(580, 500),
    END_ROW(580, 520),
};

}  // namespace

STAGE_MODULE_STORY(580, kRules580, kEnds580)
