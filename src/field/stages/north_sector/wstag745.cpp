// Stage 745: a dark room of launch pads; its lights answer events 8000 to
// 8002 and the field's launch.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"

namespace {

// Sets up a dark room with nineteen pads and lets three events switch its darkness. A rule without
// conditions makes the darkness task and then the pads. Event 810's end sets 0x4041, which starts
// event 811, and that one's end sets 0x4042 and closes the rule.
const StageEffectSpot kPads745[] = {
    {68, 0, 188, 452}, {68, 0, 284, 340}, {68, 0, 284, 596}, {68, 0, 348, 500}, {68, 0, 444, 388},
    {68, 0, 444, 580}, {68, 0, 476, 436}, {68, 0, 476, 692}, {68, 0, 508, 292}, {68, 0, 508, 548},
    {68, 0, 604, 372}, {68, 0, 636, 484}, {68, 0, 636, 548}, {68, 0, 636, 740}, {68, 0, 668, 596},
    {68, 0, 732, 372}, {68, 0, 764, 676}, {68, 0, 796, 532}, {20, 0, 940, 676},
};

void createSpots745(Task* story) { stageCreateSpots(story, kPads745, storyCount(kPads745), 0, 0); }

const StoryRule kRules745[] = {
    {STORY_NEW, {}, {MAKE(WSTAG745_createDarkness, 20), STEP(createSpots745)}},
    {STORY_NEW, {HOLDS(0x4041, 1), HOLDS(0x4042, 0)}, {EVENT(811, 21)}},
};

}  // namespace

STORY_END(745, 810, {0x4041, 1}, {0x7400, 1})
STORY_END(745, 811, {0x88A3, 1}, {0x4042, 1})

namespace {

const StoryEnd kEnds745[] = {END_ROW(745, 810), END_ROW(745, 811)};

}  // namespace

STAGE_MODULE_STORY(745, kRules745, kEnds745)

Task* WSTAG745_createDarkness() { return stageCreateDarkness(TASK_ID_DARKNESS_745); }
// The darkness is found by the task id it was created under, so both calls must use the same id.
// The comma runs the switch and then returns null, so the caller gets no task.
Task* WSTAG745_startEvent8000() { return stageSwitchDarkness(TASK_ID_DARKNESS_745, 8000), nullptr; }
Task* WSTAG745_startEvent8001() { return stageSwitchDarkness(TASK_ID_DARKNESS_745, 8001), nullptr; }
Task* WSTAG745_startEvent8002() { return stageSwitchDarkness(TASK_ID_DARKNESS_745, 8002), nullptr; }
