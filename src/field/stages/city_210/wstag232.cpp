// Stage 232.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// A single rule without conditions, which makes the tile animations of stage 232.
const StoryRule kRules232[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 232, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(232, kRules232)
