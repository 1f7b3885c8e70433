// Stage 560.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 1459 sets 0x7C16.
STORY_END(560, 1459, {0x7C16, 1})

namespace {

const StoryEnd kEnds560[] = {END_ROW(560, 1459)};

}  // namespace

STAGE_MODULE_ENDS(560, kEnds560)
