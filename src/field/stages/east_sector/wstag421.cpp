// Stage 421: its map objects of animation 1 cycle only while flag 0x1A0A
// is set.
#include "engine/conditions.h"
#include "field/stage.h"
#include "field/stage_story.h"

namespace {

// Runs stage 421's story and sets whether its animation 1 objects cycle. Event 740's end sets
// 0x40A3, which at P 27 starts event 741. The end of 741 sets 0x40A7, which leads to event 743,
// and that moves P to 28.
enum { CYCLING_ANIM = 1 };

// The condition is turned into exactly 1 or 0, so a clear flag also stops the cycling.
void switchObjects(Task*) { stageSetObjectCycles(CYCLING_ANIM, FLAGS_00.checkCondition(0x1A0A, 1) ? 1 : 0); }

const StoryRule kRules421[] = {
    {STORY_NEW, {}, {STEP(switchObjects)}},
    {STORY_NEW, {P_EQ(27), HOLDS(0x40A3, 1), HOLDS(0x40A7, 0)}, {EVENT(741, 0)}},
    {STORY_ELSE, {P_EQ(27), HOLDS(0x40A7, 1)}, {EVENT(743, 0)}},
};

}  // namespace

STORY_END(421, 740, {0x40A3, 1}, {0x7400, 1})
STORY_END(421, 741, {0x8016, 1}, {0x40A7, 1})
STORY_END(421, 743, SET_P(28))

namespace {

const StoryEnd kEnds421[] = {END_ROW(421, 740), END_ROW(421, 741), END_ROW(421, 743)};

}  // namespace

STAGE_MODULE_STORY(421, kRules421, kEnds421)
