// Stage 651.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 1462 sets 0x7C19.
STORY_END(651, 1462, {0x7C19, 1})

namespace {

const StoryEnd kEnds651[] = {END_ROW(651, 1462)};

}  // namespace

STAGE_MODULE_ENDS(651, kEnds651)
