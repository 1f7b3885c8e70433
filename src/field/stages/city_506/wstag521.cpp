// Stage 521.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Plays event 751 at progress 28 once event 750 has set 0x4052; its end moves progress to 29.
const StoryRule kRules521[] = {
    {STORY_NEW, {P_EQ(28), HOLDS(0x4052, 1)}, {EVENT(751, 0)}},
};

}  // namespace

STORY_END(521, 750, {0x4052, 1}, {0x7400, 1})
STORY_END(521, 751, SET_P(29), {0x8017, 1})

namespace {

const StoryEnd kEnds521[] = {END_ROW(521, 750), END_ROW(521, 751)};

}  // namespace

STAGE_MODULE_STORY(521, kRules521, kEnds521)
