// Stage 630.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// Builds the tile animations through a rule with no conditions; there are no ends.
const StoryRule kRules630[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 630, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(630, kRules630)
