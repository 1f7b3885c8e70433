// Stage 380.
#include "field/stage.h"
#include "field/stage_story.h"

// Has no rules; the end of event 205 sets P to 9.
STORY_END(380, 205, SET_P(9))

namespace {

const StoryEnd kEnds380[] = {END_ROW(380, 205)};

}  // namespace

STAGE_MODULE_ENDS(380, kEnds380)
