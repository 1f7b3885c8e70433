// Stage 701.
#include "field/stage.h"
#include "field/stage_story.h"

// Declares stage 701 without rules; event 1464's end sets 0x7C1B to 1.
STORY_END(701, 1464, {0x7C1B, 1})

namespace {

const StoryEnd kEnds701[] = {END_ROW(701, 1464)};

}  // namespace

STAGE_MODULE_ENDS(701, kEnds701)
