// Stage 305: its sound tile, a console that plays a run with a held sound
// when command 850 says 821; the stage's update makes it under that id.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Picks stage 305's event from the story progress and held values, and makes the sound tile in a
// separate rule up to progress 37. The ends write the values that these rules and those of
// neighbouring stages test, so a rule and its end must change together. The tile's update and
// command handler only pass the task on to the shared sound tile code.
const StoryRule kRules305[] = {
    {STORY_NEW, {P_EQ(13), HOLDS(0x1C0D, 0)}, {EVENT(350, 0)}},
    {STORY_ELSE, {P_EQ(13), HOLDS(0x1C0D, 1)}, {EVENT(351, 0)}},
    {STORY_ELSE, {P_EQ(22), HOLDS(0x1C36, 1)}, {EVENT(660, 0)}},
    {STORY_ELSE, {P_EQ(22), HOLDS(0x1C37, 1)}, {EVENT(661, 0)}},
    {STORY_ELSE, {P_EQ(23), HOLDS(0x4050, 1)}, {EVENT(683, 0)}},
    {STORY_ELSE, {P_EQ(33), HOLDS(0x1C39, 0), HOLDS(0x4057, 0)}, {EVENT(890, 0)}},
    {STORY_ELSE, {P_EQ(33), HOLDS(0x4059, 1), HOLDS(0x1C39, 0), HOLDS(0x1A34, 1)}, {EVENT(893, 0)}},
    {STORY_ELSE, {P_EQ(33), HOLDS(0x4059, 1), HOLDS(0x1C39, 0), HOLDS(0x1A34, 0)}, {EVENT(894, 0)}},
    {STORY_ELSE, {P_EQ(38), HOLDS(0x4069, 0)}, {EVENT(960, 0)}},
    {STORY_NEW, {P_LE(37)}, {MAKE(WSTAG305_createSoundTile, 850, 1)}},
};

}  // namespace

// Event 660 clears the 0x1C36 that started it, and 661 moves progress from 22 to 23, so neither
// rule matches again. Event 890 sets 0x4057, which stage 295 needs for event 891.
STORY_END(305, 350, {0x1C0D, 1})
STORY_END(305, 351, {0x1C0E, 1})
STORY_END(305, 660, {0x1C36, 0})
STORY_END(305, 661, SET_P(23))
STORY_END(305, 890, {0x4057, 1})
STORY_END(305, 893, SET_P(34))
STORY_END(305, 894, {0x1C39, 1})
STORY_END(305, 895, SET_P(34))
STORY_END(305, 960, {0x4069, 1})

namespace {

const StoryEnd kEnds305[] = {
    END_ROW(305, 350),
    END_ROW(305, 351),
    END_ROW(305, 660),
    END_ROW(305, 661),
    END_ROW(305, 890),
    END_ROW(305, 893),
    END_ROW(305, 894),
    END_ROW(305, 895),
    END_ROW(305, 960),
};

}  // namespace

STAGE_MODULE_STORY(305, kRules305, kEnds305)

Task* WSTAG305_createSoundTile(int32_t id) {
    return createTaskWithId(WSTAG305_updateSoundTile, sizeof(StageSoundTile), 0, id);
}

void WSTAG305_updateSoundTile(Task* task, Task**) { stageRunSoundTile(reinterpret_cast<StageSoundTile*>(task)); }

void WSTAG305_handleCommand850(Task* task, int32_t sub, int32_t) { stagePlaySoundTile(task, sub); }
