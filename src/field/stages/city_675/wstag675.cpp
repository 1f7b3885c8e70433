// Stage 675.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Plays event 411 at progress 15 once event 410 has set 0x401E; events 390 and 400 only record
// their own values.
const StoryRule kRules675[] = {
    {STORY_NEW, {P_EQ(15), HOLDS(0x401E, 1)}, {EVENT(411, 0)}},
};

}  // namespace

STORY_END(675, 390, {0x4017, 1})
STORY_END(675, 400, {0x401A, 1})
STORY_END(675, 410, {0x401E, 1}, {0x1C26, 1}, {0x7400, 1})

namespace {

const StoryEnd kEnds675[] = {END_ROW(675, 390), END_ROW(675, 400), END_ROW(675, 410)};

}  // namespace

STAGE_MODULE_STORY(675, kRules675, kEnds675)
