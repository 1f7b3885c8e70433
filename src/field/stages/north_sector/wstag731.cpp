// Stage 731.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// One rule without conditions makes stage 731's tile animations; no event ends follow.
const StoryRule kRules731[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 731, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(731, kRules731)
