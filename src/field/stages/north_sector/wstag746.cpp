// Stage 746: the second dark room of launch pads, lit and darkened as 745.
#include "field/stage.h"
#include "field/stage_objects.h"

namespace {

const StageEffectSpot kPads[] = {
    {68, 0, 283, 340}, {68, 0, 316, 452}, {68, 0, 348, 500}, {68, 0, 348, 564}, {68, 0, 444, 260},
    {68, 0, 444, 388}, {68, 0, 476, 436}, {68, 0, 476, 692}, {68, 0, 508, 548}, {68, 0, 508, 612},
    {68, 0, 572, 324}, {68, 0, 604, 436}, {68, 0, 636, 548}, {68, 0, 668, 660}, {68, 0, 700, 708},
    {68, 0, 732, 564}, {68, 0, 764, 420}, {68, 0, 796, 468}, {68, 0, 796, 532}, {20, 0, 940, 676},
};

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST) {
        stageCreatePads(task, kPads, sizeof kPads / sizeof kPads[0], 0, 0);
        stageAdopt(task, WSTAG746_createDarkness());
    }
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(746, updateStory)

Task* WSTAG746_createDarkness() { return stageCreateDarkness(TASK_ID_DARKNESS_746); }
Task* WSTAG746_startEvent8000() { return stageSwitchDarkness(TASK_ID_DARKNESS_746, 8000), nullptr; }
Task* WSTAG746_startEvent8001() { return stageSwitchDarkness(TASK_ID_DARKNESS_746, 8001), nullptr; }
Task* WSTAG746_startEvent8002() { return stageSwitchDarkness(TASK_ID_DARKNESS_746, 8002), nullptr; }
