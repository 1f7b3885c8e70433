// Stage 226: a tile effect its story task makes on its first frame; nothing
// starts it, so it stays idle.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Makes an idle tile effect without conditions, and plays event 935 at progress 37 once stage
// 311's event 934 has set 0x4060. The end of 935 moves progress to 38, so its rule stops matching.
// The effect's update passes its task and this table to the shared runner.
const TileEffectStage kEffect226 = {
    {TILE_EFFECT_FRAMES_0, TILE_EFFECT_FRAMES_1, TILE_EFFECT_FRAMES_2}, {0, -47, -47}, {30, 30, 30}, 0, 1, 0};
const int16_t kPlaces[2][2] = {{336, 274}, {112, 274}};

const StoryRule kRules226[] = {
    {STORY_NEW, {}, {MAKE(WSTAG226_createTileEffectTask, 1)}},
    {STORY_NEW, {P_EQ(37), HOLDS(0x4060, 1)}, {EVENT(935, 0)}},
};

}  // namespace

STORY_END(226, 935, SET_P(38))

namespace {

const StoryEnd kEnds226[] = {END_ROW(226, 935)};

}  // namespace

STAGE_MODULE_STORY(226, kRules226, kEnds226)

Task* WSTAG226_createTileEffectTask() { return createTask(WSTAG226_updateTileEffect, sizeof(StageTileEffect), 0); }

Task* WSTAG226_createTileEffect(int32_t id) {
    return createTaskWithId(WSTAG226_updateTileEffect, sizeof(StageTileEffect), 0, id);
}

void WSTAG226_updateTileEffect(Task* task, Task**) {
    stageRunTileEffect(reinterpret_cast<StageTileEffect*>(task), &kEffect226);
}

// Place 0 starts the effect at (336, 274) and place 1 at (112, 274); a null effect or another
// index does nothing.
void WSTAG226_startTileEffect(StageTileEffect* e, int32_t place) {
    if (!e || place < 0 || place > 1) return;
    stageStartTileEffect(&e->task, kPlaces[place][0], kPlaces[place][1]);
}
