// Stage 280: its question (event 1522).
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_story.h"

namespace {

// Event 66 runs only while all three flags are 0, and nothing here sets them; another event asks
// question 7.
const StoryRule kRules280[] = {
    {STORY_NEW, {HOLDS(0x7201, 0), HOLDS(0x8008, 0), HOLDS(0x701A, 0)}, {EVENT(66, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(280, kRules280)

Task* WSTAG280_startEvent1522() { return stageAskQuestion(7); }
