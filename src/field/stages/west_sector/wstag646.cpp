// Stage 646.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 735 sets 0x4049.
STORY_END(646, 735, {0x4049, 1})

namespace {

const StoryEnd kEnds646[] = {END_ROW(646, 735)};

}  // namespace

STAGE_MODULE_ENDS(646, kEnds646)
