// Stage 575.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Starts event 422 while P is 16 and 0x40A2 is 0; its end sets 0x40A2, which closes the rule.
const StoryRule kRules575[] = {
    {STORY_NEW, {P_EQ(16), HOLDS(0x40A2, 0)}, {EVENT(422, 0)}},
};

}  // namespace

STORY_END(575, 422, {0x40A2, 1})

namespace {

const StoryEnd kEnds575[] = {END_ROW(575, 422)};

}  // namespace

STAGE_MODULE_STORY(575, kRules575, kEnds575)
