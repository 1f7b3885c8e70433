// Stage 730.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// One rule without conditions makes stage 730's tile animations; no event ends follow.
const StoryRule kRules730[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 730, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(730, kRules730)
