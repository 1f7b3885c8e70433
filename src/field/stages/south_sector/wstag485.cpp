// Stage 485.
#include "field/stage.h"
#include "field/stage_story.h"

// Sets up stage 485 with one event end, 1530, and no rules.
STORY_END(485, 1530, {0x1C51, 1})

namespace {

const StoryEnd kEnds485[] = {END_ROW(485, 1530)};

}  // namespace

STAGE_MODULE_ENDS(485, kEnds485)
