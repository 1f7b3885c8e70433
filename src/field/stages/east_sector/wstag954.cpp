// Stage 954.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// One rule without conditions makes stage 954's tile animations; no event ends follow.
const StoryRule kRules954[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 954, 1)}},
};

}  // namespace

STAGE_MODULE_RULES(954, kRules954)
