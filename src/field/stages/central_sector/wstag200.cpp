// Stage 200.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// At P 3 event 50 runs while 0x400D is 0; its end sets that flag, so event 52 follows and moves P
// to 4.
const StoryRule kRules200[] = {
    {STORY_NEW, {P_EQ(3), HOLDS(0x400D, 0)}, {EVENT(50, 0)}},
    {STORY_ELSE, {P_EQ(3)}, {EVENT(52, 0)}},
};

}  // namespace

STORY_END(200, 50, {0x400D, 1}, {0x7401, 1})
STORY_END(200, 52, SET_P(4))

namespace {

const StoryEnd kEnds200[] = {END_ROW(200, 50), END_ROW(200, 52)};

}  // namespace

STAGE_MODULE_STORY(200, kRules200, kEnds200)
