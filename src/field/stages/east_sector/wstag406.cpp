// Stage 406.
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"

namespace {

// Makes its tile animations without any condition; event 1285's end sets 0x407A, which lets 1286
// start, and 1286's end sets 0x407B to stop a repeat.
const StoryRule kRules406[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 406, 0)}},
    {STORY_NEW, {HOLDS(0x407A, 1), HOLDS(0x407B, 0)}, {EVENT(1286, 1)}},
};

}  // namespace

STORY_END(406, 1285, {0x407A, 1}, {0x7400, 1})
STORY_END(406, 1286, {0x407B, 1}, {0x8AF5, 1})

namespace {

const StoryEnd kEnds406[] = {END_ROW(406, 1285), END_ROW(406, 1286)};

}  // namespace

STAGE_MODULE_STORY(406, kRules406, kEnds406)
