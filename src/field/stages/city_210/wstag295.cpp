// Stage 295.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Plays events 891 and 892 in turn at progress 33, while 0x1C39 is 0. The end of 891 sets 0x4058,
// which closes the first rule and opens the second.
const StoryRule kRules295[] = {
    {STORY_NEW, {P_EQ(33), HOLDS(0x1C39, 0), HOLDS(0x4057, 1), HOLDS(0x4058, 0)}, {EVENT(891, 0)}},
    {STORY_ELSE, {P_EQ(33), HOLDS(0x1C39, 0), HOLDS(0x4058, 1)}, {EVENT(892, 0)}},
};

}  // namespace

STORY_END(295, 580, {0x1C1A, 1}, {0x404D, 1})
STORY_END(295, 891, {0x4058, 1})
STORY_END(295, 892, {0x4059, 1})

namespace {

const StoryEnd kEnds295[] = {END_ROW(295, 580), END_ROW(295, 891), END_ROW(295, 892)};

}  // namespace

STAGE_MODULE_STORY(295, kRules295, kEnds295)
