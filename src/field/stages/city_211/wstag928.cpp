// Stage 928.
#include "field/stage.h"
#include "field/stage_story.h"

// Sets 0x7C0C to 1 when event 1612 ends.
STORY_END(928, 1612, {0x7C0C, 1})

namespace {

const StoryEnd kEnds928[] = {END_ROW(928, 1612)};

}  // namespace

STAGE_MODULE_ENDS(928, kEnds928)
