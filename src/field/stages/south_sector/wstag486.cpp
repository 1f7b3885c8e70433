// Stage 486.
#include "field/stage.h"
#include "field/stage_story.h"

// Sets up stage 486 with one event end, 745, and no rules.
STORY_END(486, 745, {0x40A8, 1})

namespace {

const StoryEnd kEnds486[] = {END_ROW(486, 745)};

}  // namespace

STAGE_MODULE_ENDS(486, kEnds486)
