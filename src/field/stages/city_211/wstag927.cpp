// Stage 927.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// Plays event 1608 while 0x100C is 0. Its end sets that value, so event 1610 plays from then on.
const StoryRule kRules927[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 927, 0)}},
    {STORY_NEW, {HOLDS(0x100C, 0)}, {EVENT(1608, 1)}},
    {STORY_ELSE, {HOLDS(0x100C, 1)}, {EVENT(1610, 1)}},
};

}  // namespace

STORY_END(927, 1608, {0x100C, 1}, {0x7400, 1})

namespace {

const StoryEnd kEnds927[] = {END_ROW(927, 1608)};

}  // namespace

STAGE_MODULE_STORY(927, kRules927, kEnds927)
