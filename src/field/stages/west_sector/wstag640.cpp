// Stage 640: its tile animations, and exits that lead on by the way the
// player came in.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

void copyPoints640(Task*) { stageCopyPlacePoints(640); }

const StoryRule kRules640[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 640, 0), STEP(copyPoints640)}},
};

}  // namespace

STAGE_MODULE_RULES(640, kRules640)
