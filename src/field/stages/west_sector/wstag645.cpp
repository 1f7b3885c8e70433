// Stage 645.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// Builds the tile animations through a rule with no conditions; there are no ends.
const StoryRule kRules645[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 645, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(645, kRules645)
