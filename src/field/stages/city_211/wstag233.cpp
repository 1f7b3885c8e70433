// Stage 233.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// Makes stage 233's tile animations through one story rule without conditions.
const StoryRule kRules233[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 233, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(233, kRules233)
