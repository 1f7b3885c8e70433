// Stage 735: its launch pads.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"

namespace {

// Places ten launch pads through a rule without conditions, whatever the story flags say. Event
// 790's end sets 0x400E, which starts event 791; its end sets 0x4019 and closes that rule.
const StageEffectSpot kPads735[] = {
    {36, 0, 332, 612}, {28, 0, 236, 436}, {28, 0, 380, 460}, {28, 0, 444, 652}, {28, 0, 540, 700},
    {28, 0, 684, 724}, {28, 0, 812, 756}, {28, 0, 908, 756}, {28, 0, 1020, 700}, {20, 0, 940, 68},
};

// The count comes from the table, so an added pad needs no other change.
void createSpots735(Task* story) { stageCreateSpots(story, kPads735, storyCount(kPads735), 0, 0); }

const StoryRule kRules735[] = {
    {STORY_NEW, {}, {STEP(createSpots735)}},
    {STORY_NEW, {HOLDS(0x400E, 1), HOLDS(0x4019, 0)}, {EVENT(791, 10)}},
};

}  // namespace

STORY_END(735, 790, {0x400E, 1}, {0x7400, 1})
STORY_END(735, 791, {0x8ADD, 1}, {0x4019, 1})

namespace {

const StoryEnd kEnds735[] = {END_ROW(735, 790), END_ROW(735, 791)};

}  // namespace

STAGE_MODULE_STORY(735, kRules735, kEnds735)
