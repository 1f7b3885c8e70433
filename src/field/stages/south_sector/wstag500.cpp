// Stage 500.
#include "field/stage.h"
#include "field/stage_story.h"

// Sets up stage 500 with one event end, 250, and no rules.
STORY_END(500, 250, {0x400A, 1}, {0x1A32, 1})

namespace {

const StoryEnd kEnds500[] = {END_ROW(500, 250)};

}  // namespace

STAGE_MODULE_ENDS(500, kEnds500)
