// Stage 205.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// The end of event 100 sets 0x4006, which lets event 101 run at P 6; its own end sets 0x4016, so
// it does not repeat.
const StoryRule kRules205[] = {
    {STORY_NEW, {P_EQ(6), HOLDS(0x4006, 1), HOLDS(0x4016, 0)}, {EVENT(101, 0)}},
};

}  // namespace

STORY_END(205, 100, {0x4006, 1}, {0x7400, 1})
STORY_END(205, 101, {0x4016, 1})

namespace {

const StoryEnd kEnds205[] = {END_ROW(205, 100), END_ROW(205, 101)};

}  // namespace

STAGE_MODULE_STORY(205, kRules205, kEnds205)
