// Stage 741: its party trap (events 9000 to 9015).
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"

namespace {

// Runs one story step and records the trap's events. Event 1295's end sets 0x4084, which starts
// event 1296, and that one's end sets 0x4085 so the rule no longer holds. The trap is started by
// the same call as in stage 740.
const StoryRule kRules741[] = {
    {STORY_NEW, {HOLDS(0x4084, 1), HOLDS(0x4085, 0)}, {EVENT(1296, 1)}},
};

}  // namespace

// The event numbers are those of stage 740, but the flags are separate and follow on from its last
// one: 9000 + n sets 0x40BA + n, so 9015 sets 0x40C9.
STORY_END(741, 1295, {0x4084, 1}, {0x7400, 1})
STORY_END(741, 1296, {0x4085, 1}, {0x8233, 1})
STORY_END(741, 9000, {0x40BA, 1})
STORY_END(741, 9001, {0x40BB, 1})
STORY_END(741, 9002, {0x40BC, 1})
STORY_END(741, 9003, {0x40BD, 1})
STORY_END(741, 9004, {0x40BE, 1})
STORY_END(741, 9005, {0x40BF, 1})
STORY_END(741, 9006, {0x40C0, 1})
STORY_END(741, 9007, {0x40C1, 1})
STORY_END(741, 9008, {0x40C2, 1})
STORY_END(741, 9009, {0x40C3, 1})
STORY_END(741, 9010, {0x40C4, 1})
STORY_END(741, 9011, {0x40C5, 1})
STORY_END(741, 9012, {0x40C6, 1})
STORY_END(741, 9013, {0x40C7, 1})
STORY_END(741, 9014, {0x40C8, 1})
STORY_END(741, 9015, {0x40C9, 1})

namespace {

// Each STORY_END above needs its row here to reach the module.
const StoryEnd kEnds741[] = {
    END_ROW(741, 1295), END_ROW(741, 1296),
    END_ROW(741, 9000),
    END_ROW(741, 9001),
    END_ROW(741, 9002),
    END_ROW(741, 9003),
    END_ROW(741, 9004),
    END_ROW(741, 9005),
    END_ROW(741, 9006),
    END_ROW(741, 9007),
    END_ROW(741, 9008),
    END_ROW(741, 9009),
    END_ROW(741, 9010),
    END_ROW(741, 9011),
    END_ROW(741, 9012),
    END_ROW(741, 9013),
    END_ROW(741, 9014),
    END_ROW(741, 9015),
};

}  // namespace

STAGE_MODULE_STORY(741, kRules741, kEnds741)

Task* WSTAG741_startEvents9000To9015() { return stageStartPartyTrap(); }
