// Stage 555.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// Builds the tile animations through a rule with no conditions, and sets 0x400C to 1 when event
// 380 ends.
const StoryRule kRules555[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 555, 0)}},
};

}  // namespace

STORY_END(555, 380, {0x400C, 1})

namespace {

const StoryEnd kEnds555[] = {END_ROW(555, 380)};

}  // namespace

STAGE_MODULE_STORY(555, kRules555, kEnds555)
