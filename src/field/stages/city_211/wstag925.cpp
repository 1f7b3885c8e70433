// Stage 925: its tile effect (command 855) plays at once at (336, 274) and
// ends with its run.
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Plays event 1600 while 0x40CD is 0; its end sets that value, so the event does not start again.
// Command 855 makes a tile effect that the shared runner drives with this table.
const TileEffectStage kEffect925 = {
    {TILE_EFFECT_FRAMES_0, TILE_EFFECT_FRAMES_1, TILE_EFFECT_FRAMES_2}, {0, -47, -47}, {30, 30, 30}, 0xCC0001, 0, 1};

const StoryRule kRules925[] = {
    {STORY_NEW, {HOLDS(0x40CD, 0)}, {EVENT(1600, 0)}},
};

}  // namespace

STORY_END(925, 1600, {0x40CD, 1}, {0x7053, 1})

namespace {

const StoryEnd kEnds925[] = {END_ROW(925, 1600)};

}  // namespace

STAGE_MODULE_STORY(925, kRules925, kEnds925)

Task* WSTAG925_createCommand855(int32_t id) {
    Task* t = createTaskWithId(WSTAG925_updateTileEffect, sizeof(StageTileEffect), 0, id);
    if (!t) return nullptr;
    StageTileEffect* e = reinterpret_cast<StageTileEffect*>(t);
    // The place is written before the first update, as the effect runs without a separate start
    // call.
    e->x = 336;
    e->y = 274;
    return t;
}

void WSTAG925_updateTileEffect(Task* task, Task**) {
    stageRunTileEffect(reinterpret_cast<StageTileEffect*>(task), &kEffect925);
}
