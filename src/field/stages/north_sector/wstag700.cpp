// Stage 700.
#include "field/stage.h"
#include "field/stage_story.h"

// Declares stage 700 without rules; event 1460's end sets 0x7C17 to 1.
STORY_END(700, 1460, {0x7C17, 1})

namespace {

const StoryEnd kEnds700[] = {END_ROW(700, 1460)};

}  // namespace

STAGE_MODULE_ENDS(700, kEnds700)
