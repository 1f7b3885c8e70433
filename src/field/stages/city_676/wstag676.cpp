// Stage 676.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Plays event 901 at progress 34 once event 900 has set 0x405A; its end moves progress to 35.
const StoryRule kRules676[] = {
    {STORY_NEW, {P_EQ(34), HOLDS(0x405A, 1)}, {EVENT(901, 0)}},
};

}  // namespace

STORY_END(676, 900, {0x405A, 1}, {0x7400, 1})
STORY_END(676, 901, SET_P(35), {0x8018, 1})

namespace {

const StoryEnd kEnds676[] = {END_ROW(676, 900), END_ROW(676, 901)};

}  // namespace

STAGE_MODULE_STORY(676, kRules676, kEnds676)
