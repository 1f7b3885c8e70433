// Stage 270: its two questions (events 1518 and 1520).
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_story.h"

// The end of event 1415 sets three flags, with no rule here to start it; two more events ask
// questions 5 and 6.
STORY_END(270, 1415, {0x8192, 1}, {0x1A1C, 1}, {0x40A1, 1})

namespace {

const StoryEnd kEnds270[] = {END_ROW(270, 1415)};

}  // namespace

STAGE_MODULE_ENDS(270, kEnds270)

Task* WSTAG270_startEvent1518() { return stageAskQuestion(5); }
Task* WSTAG270_startEvent1520() { return stageAskQuestion(6); }
