// Stage 746: the second dark room of launch pads, lit and darkened as 745.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"

namespace {

// Sets up a dark room with twenty pads, at spots that partly differ from stage 745's. A rule
// without conditions makes the darkness task and then the pads. Event 1297's end sets 0x4086,
// which starts event 1298, and that one's end sets 0x4087 and closes the rule.
const StageEffectSpot kPads746[] = {
    {68, 0, 283, 340}, {68, 0, 316, 452}, {68, 0, 348, 500}, {68, 0, 348, 564}, {68, 0, 444, 260},
    {68, 0, 444, 388}, {68, 0, 476, 436}, {68, 0, 476, 692}, {68, 0, 508, 548}, {68, 0, 508, 612},
    {68, 0, 572, 324}, {68, 0, 604, 436}, {68, 0, 636, 548}, {68, 0, 668, 660}, {68, 0, 700, 708},
    {68, 0, 732, 564}, {68, 0, 764, 420}, {68, 0, 796, 468}, {68, 0, 796, 532}, {20, 0, 940, 676},
};

void createSpots746(Task* story) { stageCreateSpots(story, kPads746, storyCount(kPads746), 0, 0); }

const StoryRule kRules746[] = {
    {STORY_NEW, {}, {MAKE(WSTAG746_createDarkness, 20), STEP(createSpots746)}},
    {STORY_NEW, {HOLDS(0x4086, 1), HOLDS(0x4087, 0)}, {EVENT(1298, 21)}},
};

}  // namespace

STORY_END(746, 1297, {0x4086, 1}, {0x7400, 1})
STORY_END(746, 1298, {0x4087, 1}, {0x8F41, 1})

namespace {

const StoryEnd kEnds746[] = {END_ROW(746, 1297), END_ROW(746, 1298)};

}  // namespace

STAGE_MODULE_STORY(746, kRules746, kEnds746)

Task* WSTAG746_createDarkness() { return stageCreateDarkness(TASK_ID_DARKNESS_746); }
// Uses this stage's own darkness id, the one WSTAG746_createDarkness passes; the returned null
// means that no task is handed back.
Task* WSTAG746_startEvent8000() { return stageSwitchDarkness(TASK_ID_DARKNESS_746, 8000), nullptr; }
Task* WSTAG746_startEvent8001() { return stageSwitchDarkness(TASK_ID_DARKNESS_746, 8001), nullptr; }
Task* WSTAG746_startEvent8002() { return stageSwitchDarkness(TASK_ID_DARKNESS_746, 8002), nullptr; }
