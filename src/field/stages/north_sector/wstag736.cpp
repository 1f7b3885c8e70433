// Stage 736: its launch pads, as stage 735's.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"

namespace {

// Places ten pads at the same spots as stage 735, from a table of its own, so a change there must
// be repeated here. Event 1293's end sets 0x4082, which starts event 1294; its end sets 0x4083 and
// closes that rule.
const StageEffectSpot kPads736[] = {
    {36, 0, 332, 612}, {28, 0, 236, 436}, {28, 0, 380, 460}, {28, 0, 444, 652}, {28, 0, 540, 700},
    {28, 0, 684, 724}, {28, 0, 812, 756}, {28, 0, 908, 756}, {28, 0, 1020, 700}, {20, 0, 940, 68},
};

void createSpots736(Task* story) { stageCreateSpots(story, kPads736, storyCount(kPads736), 0, 0); }

const StoryRule kRules736[] = {
    {STORY_NEW, {}, {STEP(createSpots736)}},
    {STORY_NEW, {HOLDS(0x4082, 1), HOLDS(0x4083, 0)}, {EVENT(1294, 10)}},
};

}  // namespace

STORY_END(736, 1293, {0x4082, 1}, {0x7400, 1})
STORY_END(736, 1294, {0x4083, 1}, {0x8230, 1})

namespace {

const StoryEnd kEnds736[] = {END_ROW(736, 1293), END_ROW(736, 1294)};

}  // namespace

STAGE_MODULE_STORY(736, kRules736, kEnds736)
