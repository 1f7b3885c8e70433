// Stage 320: from story progress 22 on, the map objects of animation 10
// stay hidden.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

enum { HIDDEN_ANIM = 10 };

void hideObjects(Task*) { stageHideObjects(HIDDEN_ANIM); }

const StoryRule kRules320[] = {
    {STORY_NEW, {P_GT(21)}, {STEP(hideObjects)}},
};

}  // namespace

STORY_END(320, 290, {0x800F, 1})

namespace {

const StoryEnd kEnds320[] = {END_ROW(320, 290)};

}  // namespace

STAGE_MODULE_STORY(320, kRules320, kEnds320)
