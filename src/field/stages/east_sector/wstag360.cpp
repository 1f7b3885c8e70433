// Stage 360.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 1457 sets 0x7C14 to 1.
STORY_END(360, 1457, {0x7C14, 1})

namespace {

const StoryEnd kEnds360[] = {END_ROW(360, 1457)};

}  // namespace

STAGE_MODULE_ENDS(360, kEnds360)
