// Stage 561.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 1463 sets 0x7C1A.
STORY_END(561, 1463, {0x7C1A, 1})

namespace {

const StoryEnd kEnds561[] = {END_ROW(561, 1463)};

}  // namespace

STAGE_MODULE_ENDS(561, kEnds561)
