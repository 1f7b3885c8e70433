// Stage 537.
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Event 1456 follows event 1455: the end of 1455 carries 0x40CB at 1, and 1456's carries 0x40CC,
// which stops the rule. Event 700 stands apart.
const StoryRule kRules537[] = {
    {STORY_NEW, {HOLDS(0x40CB, 1), HOLDS(0x40CC, 0)}, {EVENT(1456, 0)}},
};

}  // namespace

STORY_END(537, 700, {0x400B, 1})
STORY_END(537, 1455, {0x40CB, 1}, {0x7400, 1})
STORY_END(537, 1456, {0x40CC, 1}, {0x8666, 1})

namespace {

const StoryEnd kEnds537[] = {END_ROW(537, 700), END_ROW(537, 1455), END_ROW(537, 1456)};

}  // namespace

STAGE_MODULE_STORY(537, kRules537, kEnds537)
