// Stage 206.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// At P 36 event 921 runs first and sets 0x40CA, which selects event 922; that one moves P to 37.
// No rule here starts event 730.
const StoryRule kRules206[] = {
    {STORY_NEW, {P_EQ(36), HOLDS(0x40CA, 0)}, {EVENT(921, 0)}},
    {STORY_ELSE, {P_EQ(36), HOLDS(0x40CA, 1)}, {EVENT(922, 0)}},
};

}  // namespace

STORY_END(206, 730, {0x7400, 1})
STORY_END(206, 921, {0x40CA, 1})
STORY_END(206, 922, SET_P(37))

namespace {

const StoryEnd kEnds206[] = {END_ROW(206, 730), END_ROW(206, 921), END_ROW(206, 922)};

}  // namespace

STAGE_MODULE_STORY(206, kRules206, kEnds206)
