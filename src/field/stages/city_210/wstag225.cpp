// Stage 225: its tile effect (command 815), played at one of two places.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// One effect built from the shared frame lists, run by the same update whether its task was made
// with a command id or without one. Separately, event 5 runs at P 1 and its end moves P to 2, so
// it does not repeat.
const TileEffectStage kEffect225 = {
    {TILE_EFFECT_FRAMES_0, TILE_EFFECT_FRAMES_1, TILE_EFFECT_FRAMES_2}, {0, -47, -47}, {30, 30, 30}, 0xCC0001, 0, 0};

const StoryRule kRules225[] = {
    {STORY_NEW, {P_EQ(1)}, {EVENT(5, 0)}},
};

}  // namespace

STORY_END(225, 5, SET_P(2))

namespace {

const StoryEnd kEnds225[] = {END_ROW(225, 5)};

}  // namespace

STAGE_MODULE_STORY(225, kRules225, kEnds225)

Task* WSTAG225_createCommand815(int32_t id) {
    return createTaskWithId(WSTAG225_updateTileEffect, sizeof(StageTileEffect), 0, id);
}

// Like the creator above but without an id, for an effect that is not made by command.
Task* WSTAG225_createTileEffect() { return createTask(WSTAG225_updateTileEffect, sizeof(StageTileEffect), 0); }

void WSTAG225_updateTileEffect(Task* task, Task**) {
    stageRunTileEffect(reinterpret_cast<StageTileEffect*>(task), &kEffect225);
}

void WSTAG225_handleCommand815(Task* task, int32_t sub, int32_t) {
    // Both places share y 274 and differ only in x; other sub numbers do nothing.
    if (sub == 838) stageStartTileEffect(task, 336, 274);
    if (sub == 839) stageStartTileEffect(task, 112, 274);
}
