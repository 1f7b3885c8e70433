// Stage 750: its launch pad and the tile effect its story task makes under
// command 846, which plays it at (320, 186).
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Makes one launch pad and a tile effect without conditions, and picks at most one of four events
// while P is 32. The effect task waits for its command, whose handler starts it.
const StageEffectSpot kPads750[] = {
    {28, 0, 108, 324},
};

const TileEffectStage kEffect750 = {
    {TILE_EFFECT_FRAMES_0, TILE_EFFECT_FRAMES_1, TILE_EFFECT_FRAMES_2}, {0, -47, -47}, {30, 30, 30}, 0x1000000, 0, 0};

void createSpots750(Task* story) { stageCreateSpots(story, kPads750, storyCount(kPads750), 0, 0); }

// Event 820 moves P to 32. With the four flags clear, 860 runs and sets 0x4048; then 884 runs and
// sets 0x4062. After that nothing starts until 0x4066 is 1, when 886 runs and moves P to 33. If
// 0x4046 is set while 0x4048 is clear, 883 takes the place of 860.
const StoryRule kRules750[] = {
    {STORY_NEW, {}, {STEP(createSpots750)}},
    {STORY_NEW, {P_EQ(32), HOLDS(0x4048, 0), HOLDS(0x4046, 0), HOLDS(0x4066, 0)}, {EVENT(860, 2)}},
    {STORY_ELSE, {P_EQ(32), HOLDS(0x4046, 1), HOLDS(0x4048, 0), HOLDS(0x4047, 0), HOLDS(0x4066, 0)}, {EVENT(883, 2)}},
    {STORY_ELSE, {P_EQ(32), HOLDS(0x4048, 1), HOLDS(0x4046, 0), HOLDS(0x4062, 0), HOLDS(0x4066, 0)}, {EVENT(884, 2)}},
    {STORY_ELSE, {P_EQ(32), HOLDS(0x4066, 1)}, {EVENT(886, 2)}},
    {STORY_NEW, {}, {MAKE(WSTAG750_createTileEffect, 846, 1)}},
};

}  // namespace

STORY_END(750, 820, SET_P(32))
STORY_END(750, 860, {0x4048, 1})
STORY_END(750, 883, {0x4047, 1})
STORY_END(750, 884, {0x4062, 1})
STORY_END(750, 886, SET_P(33))
STORY_END(750, 1245, {0x7C0A, 1})

namespace {

const StoryEnd kEnds750[] = {
    END_ROW(750, 820),
    END_ROW(750, 860),
    END_ROW(750, 883),
    END_ROW(750, 884),
    END_ROW(750, 886),
    END_ROW(750, 1245),
};

}  // namespace

STAGE_MODULE_STORY(750, kRules750, kEnds750)

Task* WSTAG750_createTileEffect(int32_t id) {
    return createTaskWithId(WSTAG750_updateTileEffect, sizeof(StageTileEffect), 0, id);
}

void WSTAG750_updateTileEffect(Task* task, Task**) {
    stageRunTileEffect(reinterpret_cast<StageTileEffect*>(task), &kEffect750);
}

void WSTAG750_handleCommand846(Task* task, int32_t sub, int32_t) {
    // Sub-commands other than 821 do nothing.
    if (sub == 821) stageStartTileEffect(task, 320, 186);
}
