// Stage 740: its party trap (events 9000 to 9015).
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"

namespace {

// Runs one story step and records the trap's events. Event 800's end sets 0x403F, which starts
// event 801, and that one's end sets 0x4040 so the rule no longer holds. The trap itself is
// started by stageStartPartyTrap, apart from the rules.
const StoryRule kRules740[] = {
    {STORY_NEW, {HOLDS(0x403F, 1), HOLDS(0x4040, 0)}, {EVENT(801, 0)}},
};

}  // namespace

// Each trap event has a flag of its own, in step with its number: 9000 + n sets 0x40AA + n, so
// 9015 sets 0x40B9.
STORY_END(740, 800, {0x403F, 1}, {0x7400, 1})
STORY_END(740, 801, {0x8488, 1}, {0x4040, 1})
STORY_END(740, 9000, {0x40AA, 1})
STORY_END(740, 9001, {0x40AB, 1})
STORY_END(740, 9002, {0x40AC, 1})
STORY_END(740, 9003, {0x40AD, 1})
STORY_END(740, 9004, {0x40AE, 1})
STORY_END(740, 9005, {0x40AF, 1})
STORY_END(740, 9006, {0x40B0, 1})
STORY_END(740, 9007, {0x40B1, 1})
STORY_END(740, 9008, {0x40B2, 1})
STORY_END(740, 9009, {0x40B3, 1})
STORY_END(740, 9010, {0x40B4, 1})
STORY_END(740, 9011, {0x40B5, 1})
STORY_END(740, 9012, {0x40B6, 1})
STORY_END(740, 9013, {0x40B7, 1})
STORY_END(740, 9014, {0x40B8, 1})
STORY_END(740, 9015, {0x40B9, 1})

namespace {

// The module gets its ends from this table, so a new STORY_END needs a row here too.
const StoryEnd kEnds740[] = {
    END_ROW(740, 800), END_ROW(740, 801),
    END_ROW(740, 9000),
    END_ROW(740, 9001),
    END_ROW(740, 9002),
    END_ROW(740, 9003),
    END_ROW(740, 9004),
    END_ROW(740, 9005),
    END_ROW(740, 9006),
    END_ROW(740, 9007),
    END_ROW(740, 9008),
    END_ROW(740, 9009),
    END_ROW(740, 9010),
    END_ROW(740, 9011),
    END_ROW(740, 9012),
    END_ROW(740, 9013),
    END_ROW(740, 9014),
    END_ROW(740, 9015),
};

}  // namespace

STAGE_MODULE_STORY(740, kRules740, kEnds740)

Task* WSTAG740_startEvents9000To9015() { return stageStartPartyTrap(); }
