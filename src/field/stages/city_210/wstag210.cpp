// Stage 210: its topic list (event 8) and two questions (events 9 and 1510).
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_story.h"

namespace {

// Event 310 sets 0x1C0B at its end and so runs once at P 13; event 685 needs 0x4050 at P 23 and
// moves P to 24.
const StoryRule kRules210[] = {
    {STORY_NEW, {P_EQ(13), HOLDS(0x1C0B, 0)}, {EVENT(310, 0)}},
    {STORY_ELSE, {P_EQ(23), HOLDS(0x4050, 1)}, {EVENT(685, 0)}},
};

}  // namespace

STORY_END(210, 310, {0x4005, 1}, {0x1C0B, 1})
STORY_END(210, 685, {0x1C26, 0}, SET_P(24))

namespace {

const StoryEnd kEnds210[] = {END_ROW(210, 310), END_ROW(210, 685)};

}  // namespace

STAGE_MODULE_STORY(210, kRules210, kEnds210)

Task* WSTAG210_startEvent8() { return stageStartListMenu(); }
// Question numbers run on across the stages: 0 and 1 here, 2 to 4 in stage 220, 5 and 6 in stage
// 270, 7 in stage 280.
Task* WSTAG210_startEvent9() { return stageAskQuestion(0); }
Task* WSTAG210_startEvent1510() { return stageAskQuestion(1); }
