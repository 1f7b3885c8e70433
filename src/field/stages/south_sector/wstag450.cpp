// Stage 450.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 1279's end sets 0x4031, which starts event 1280; its end sets 0x4032 and closes the rule.
const StoryRule kRules450[] = {
    {STORY_NEW, {HOLDS(0x4031, 1), HOLDS(0x4032, 0)}, {EVENT(1280, 0)}},
};

}  // namespace

STORY_END(450, 1279, {0x4031, 1}, {0x7401, 1})
STORY_END(450, 1280, {0x4032, 1}, {0x8023, 1})

namespace {

const StoryEnd kEnds450[] = {END_ROW(450, 1279), END_ROW(450, 1280)};

}  // namespace

STAGE_MODULE_STORY(450, kRules450, kEnds450)
