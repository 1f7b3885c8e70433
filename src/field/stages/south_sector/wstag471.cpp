// Stage 471.
#include "field/stage.h"
#include "field/stage_story.h"

// Declares stage 471 without rules; event 1461's end sets 0x7C18 to 1.
STORY_END(471, 1461, {0x7C18, 1})

namespace {

const StoryEnd kEnds471[] = {END_ROW(471, 1461)};

}  // namespace

STAGE_MODULE_ENDS(471, kEnds471)
