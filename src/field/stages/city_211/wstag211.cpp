// Stage 211.
#include "field/stage.h"
#include "field/stage_story.h"

// Sets 0x0C23, 0x40A4 and 0x7400 to 1 when event 925 ends.
STORY_END(211, 925, {0x0C23, 1}, {0x40A4, 1}, {0x7400, 1})

namespace {

const StoryEnd kEnds211[] = {END_ROW(211, 925)};

}  // namespace

STAGE_MODULE_ENDS(211, kEnds211)
