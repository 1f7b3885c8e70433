// Stage 366.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 720 sets two flags.
STORY_END(366, 720, {0x401D, 1}, {0x818C, 1})

namespace {

const StoryEnd kEnds366[] = {END_ROW(366, 720)};

}  // namespace

STAGE_MODULE_ENDS(366, kEnds366)
