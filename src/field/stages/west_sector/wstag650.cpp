// Stage 650.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 1458 sets 0x7C15.
STORY_END(650, 1458, {0x7C15, 1})

namespace {

const StoryEnd kEnds650[] = {END_ROW(650, 1458)};

}  // namespace

STAGE_MODULE_ENDS(650, kEnds650)
