// Stage 625.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Starts event 552 while P is 21 and 0x403D is 0; its end sets 0x403D, which closes the rule.
const StoryRule kRules625[] = {
    {STORY_NEW, {P_EQ(21), HOLDS(0x403D, 0)}, {EVENT(552, 1)}},
};

}  // namespace

STORY_END(625, 552, {0x403D, 1}, {0x8191, 1})

namespace {

const StoryEnd kEnds625[] = {END_ROW(625, 552)};

}  // namespace

STAGE_MODULE_STORY(625, kRules625, kEnds625)
