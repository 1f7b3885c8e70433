// Stage 946.
#include "field/stage.h"
#include "field/stage_story.h"

// Declares stage 946 without rules; event 1648's end sets 0x7C0D to 1.
STORY_END(946, 1648, {0x7C0D, 1})

namespace {

const StoryEnd kEnds946[] = {END_ROW(946, 1648)};

}  // namespace

STAGE_MODULE_ENDS(946, kEnds946)
