// Stage 635: its tile animations, and exits that lead on by the way the
// player came in.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

void copyPoints635(Task*) { stageCopyPlacePoints(635); }

const StoryRule kRules635[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 635, 0), STEP(copyPoints635)}},
};

}  // namespace

STAGE_MODULE_RULES(635, kRules635)
