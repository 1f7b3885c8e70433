// Stage 958.
#include "field/stage.h"
#include "field/stage_story.h"

// Sets 0x7C0E to 1 when event 1646 ends.
STORY_END(958, 1646, {0x7C0E, 1})

namespace {

const StoryEnd kEnds958[] = {END_ROW(958, 1646)};

}  // namespace

STAGE_MODULE_ENDS(958, kEnds958)
