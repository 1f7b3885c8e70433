// Stage 410.
#include "field/stage.h"
#include "field/stage_story.h"

// The end of event 90 sets P to 6, the value stage 415's rules test.
STORY_END(410, 90, SET_P(6))

namespace {

const StoryEnd kEnds410[] = {END_ROW(410, 90)};

}  // namespace

STAGE_MODULE_ENDS(410, kEnds410)
