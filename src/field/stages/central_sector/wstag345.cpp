// Stage 345.
#include "field/stage.h"
#include "field/stage_story.h"

// Ends only: event 1264 sets two flags, and no rule here starts it.
STORY_END(345, 1264, {0x1C07, 1}, {0x1A22, 1})

namespace {

const StoryEnd kEnds345[] = {END_ROW(345, 1264)};

}  // namespace

STAGE_MODULE_ENDS(345, kEnds345)
