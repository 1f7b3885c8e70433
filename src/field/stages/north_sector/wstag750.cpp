// Stage 750: its launch pad and the tile effect its story task makes under
// command 846, which plays it at (320, 186).
#include "field/stage.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

const StageEffectSpot kPads[] = {
    {28, 0, 108, 324},
};

const TileEffectStage kEffect = {
    {TILE_EFFECT_FRAMES_0, TILE_EFFECT_FRAMES_1, TILE_EFFECT_FRAMES_2}, {0, -47, -47}, {30, 30, 30}, 0x1000000, 0, 0};

void updateStory(Task* task, Task** children) {
    if (task->state == TASK_FIRST) {
        stageCreatePads(task, kPads, (int32_t)(sizeof kPads / sizeof kPads[0]), 1, 0);
        stageAdopt(task, WSTAG750_createTileEffect(846));
    }
    stageUpdateCommon(task, children);
}

}  // namespace

STAGE_MODULE_UPDATE(750, updateStory)

Task* WSTAG750_createTileEffect(int32_t id) {
    return createTaskWithId(WSTAG750_updateTileEffect, sizeof(StageTileEffect), 0, id);
}

void WSTAG750_updateTileEffect(Task* task, Task**) {
    stageRunTileEffect(reinterpret_cast<StageTileEffect*>(task), &kEffect);
}

void WSTAG750_handleCommand846(Task* task, int32_t sub, int32_t) {
    if (sub == 821) stageStartTileEffect(task, 320, 186);
}
