// Stage 331.
#include "field/stage.h"
#include "field/stage_story.h"

// Ends only: events 920 and 970 each set one flag, and no rule here starts them.
STORY_END(331, 920, {0x405C, 1})
STORY_END(331, 970, {0x406A, 1})

namespace {

const StoryEnd kEnds331[] = {END_ROW(331, 920), END_ROW(331, 970)};

}  // namespace

STAGE_MODULE_ENDS(331, kEnds331)
