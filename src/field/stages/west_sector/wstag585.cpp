// Stage 585.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Starts event 460 once 0x1C20 is 1, which stage 580 sets as event 450 ends; 0x4033 then bars a
// repeat.
const StoryRule kRules585[] = {
    {STORY_NEW, {HOLDS(0x4033, 0), HOLDS(0x1C20, 1)}, {EVENT(460, 0)}},
};

}  // namespace

STORY_END(585, 460, {0x4033, 1})

namespace {

const StoryEnd kEnds585[] = {END_ROW(585, 460)};

}  // namespace

STAGE_MODULE_STORY(585, kRules585, kEnds585)
