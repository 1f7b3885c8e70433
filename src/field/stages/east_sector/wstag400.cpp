// Stage 400.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Starts event 1300 while 0x1A26 is 1 and 0x1C4B is 0. Events 1300 to 1303 each set their own
// flag, and 1304 swaps 0x1A26 for 0x1A27. The last row clears 0x1A26 too, so clearing 0x1C4B does
// not restart 1300.
const StoryRule kRules400[] = {
    {STORY_NEW, {HOLDS(0x1A26, 1), HOLDS(0x1C4B, 0)}, {EVENT(1300, 0)}},
};

}  // namespace

STORY_END(400, 1300, {0x1C4B, 1})
STORY_END(400, 1301, {0x1C4C, 1})
STORY_END(400, 1302, {0x1C4D, 1})
STORY_END(400, 1303, {0x1C4E, 1})
STORY_END(400, 1304, {0x1A27, 1}, {0x1A26, 0})
STORY_ENDS(400, 1507, 1509, {0x1A26, 0}, {0x1C4B, 0}, {0x1C4C, 0}, {0x1C4D, 0}, {0x1C4E, 0})

namespace {

const StoryEnd kEnds400[] = {
    END_ROW(400, 1300),
    END_ROW(400, 1301),
    END_ROW(400, 1302),
    END_ROW(400, 1303),
    END_ROW(400, 1304),
    ENDS_ROW(400, 1507, 1509),
};

}  // namespace

STAGE_MODULE_STORY(400, kRules400, kEnds400)
