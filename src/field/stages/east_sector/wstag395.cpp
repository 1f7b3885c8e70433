// Stage 395.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Starts event 80 at P 5, or else event 1305 once stage 400's event 1304 has set 0x1A27; each
// event's end sets the flag that stops its repeat.
const StoryRule kRules395[] = {
    {STORY_NEW, {P_EQ(5), HOLDS(0x4011, 0)}, {EVENT(80, 0)}},
    {STORY_ELSE, {HOLDS(0x1A27, 1), HOLDS(0x1A28, 0)}, {EVENT(1305, 0)}},
};

}  // namespace

STORY_END(395, 80, {0x4011, 1})
STORY_END(395, 1305, {0x8004, 1}, {0x1A28, 1}, {0x1C08, 0})

namespace {

const StoryEnd kEnds395[] = {END_ROW(395, 80), END_ROW(395, 1305)};

}  // namespace

STAGE_MODULE_STORY(395, kRules395, kEnds395)
