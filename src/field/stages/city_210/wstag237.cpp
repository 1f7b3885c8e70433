// Stage 237.
#include "field/stage.h"
#include "field/stage_story.h"

// Event 300 moves P to 13, a value that rules of stages 210, 212 and 285 test.
STORY_END(237, 300, SET_P(13))

namespace {

const StoryEnd kEnds237[] = {END_ROW(237, 300)};

}  // namespace

STAGE_MODULE_ENDS(237, kEnds237)
