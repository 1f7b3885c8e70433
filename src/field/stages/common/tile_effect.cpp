// The tile effect: three of a stage's objects (the first three of ids 1-3 in
// table order, whatever their ids' order) placed together and played once as
// three layers, then hidden; the stages differ in tables, offsets and sound.
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage_tiles.h"

namespace {

// Plays a short three-layer animation on borrowed map objects. A starter stores the position and
// sets the substate to PLAYING; the run function then goes through the task's steps: 0 takes and
// places the tiles, 1 advances the layers until all have ended, 2 hides them and rewinds. A stage
// with endsAfterRun plays without a starter and destroys its task afterwards, while the others go
// back to waiting at substate 0.
enum { LAYERS = 3, PLAYING = 1 };

// Any tiles beyond the third are left alone: the effect holds three layers.
void takeTiles(StageTileEffect* e) {
    // Cleared first, so a layer that finds no object this time holds null and not the last run's
    // tile.
    for (StageTileAnim& a : e->anims) a.tile = nullptr;
    StageTile* objects = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(objects);
    int32_t layer = 0;
    for (int32_t i = 0; i < count && layer < LAYERS; i++)
        if (objects[i].anim >= 1 && objects[i].anim <= 3) e->anims[layer++].tile = &objects[i];
}

void place(StageTileEffect* e, const TileEffectStage* stage) {
    for (int32_t i = 0; i < LAYERS; i++) {
        StageTile* t = e->anims[i].tile;
        if (!t) continue;
        t->x = (int16_t)e->x;
        t->y = (int16_t)(e->y + stage->layerY[i]);
        t->sortY = (int16_t)(e->y + stage->sortY[i]);
    }
}

// True when all three layers have reached their end.
bool stepLayers(StageTileEffect* e, const TileEffectStage* stage) {
    // Counted afresh on each call, so a layer that ends early has to go on reporting
    // ANIM_END_FRAME until the longest one ends. A blank frame hides the tile but does not count
    // as finished.
    int32_t finished = 0;
    for (int32_t i = 0; i < LAYERS; i++) {
        StageTileAnim& a = e->anims[i];
        const int32_t r = stepAnimationOnce(&a.anim, stage->frames[i]);
        if (r == ANIM_END_FRAME || r == ANIM_BLANK_FRAME) {
            if (a.tile) {
                a.tile->visible = 0;
                a.tile->frame = 0;
            }
            finished += r == ANIM_END_FRAME;
        } else {
            stageShowFrame(a.tile, r);
        }
    }
    return finished == LAYERS;
}

}  // namespace

void resetTileEffect(StageTileEffect* e, const TileEffectStage* stage) {
    for (int32_t i = 0; i < LAYERS; i++) resetAnimation(&e->anims[i].anim, stage->frames[i]);
}

void stageRunTileEffect(StageTileEffect* e, const TileEffectStage* stage) {
    Task* task = &e->task;
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        resetTileEffect(e, stage);
        task->setState(task, TASK_RUNNING);
        if (stage->endsAfterRun) task->setSubstate(task, PLAYING);
        return;
    }
    if (task->substate != PLAYING) return;
    // Plain ifs and not a switch, so tiles placed at step 0 show their first frames in the same
    // call.
    if (task->step == 0) {
        takeTiles(e);
        place(e, stage);
        if (stage->sound) SOUND.playSound(stage->sound);
        if (stage->resetAgain) resetTileEffect(e, stage);
        task->setStep(task, 1);
    }
    if (task->step == 1 && stepLayers(e, stage)) task->setStep(task, 2);
    if (task->step != 2) return;
    for (StageTileAnim& a : e->anims) stageHide(a.tile);
    resetTileEffect(e, stage);
    if (stage->endsAfterRun)
        task->setState(task, TASK_DESTROY);
    else
        task->setSubstate(task, 0);
}

void stageStartTileEffect(Task* task, int32_t x, int32_t y) {
    if (!task) return;
    StageTileEffect* e = reinterpret_cast<StageTileEffect*>(task);
    // place reads the position only at step 0, so a new one given during a run does not move it.
    e->x = x;
    e->y = y;
    task->setSubstate(task, PLAYING);
}

// The layers of stages 925, 226, 225 and 750 (16, 210 and 132 ticks).
const AnimFrame TILE_EFFECT_FRAMES_0[] = {{70, 4}, {71, 4}, {70, 4}, {71, 4}, {255, 999}};
// The first row delays the layer by 16 ticks, just as long as layer 0's four rows of 4; 194 ticks
// of pictures then make up the 210.
const AnimFrame TILE_EFFECT_FRAMES_1[] = {{300, 16}, {72, 4}, {73, 4}, {74, 4}, {73, 4}, {75, 6}, {76, 6}, {77, 14},
                                          {78, 114}, {79, 6}, {80, 6}, {81, 6}, {82, 6}, {83, 6}, {84, 8}, {255, 999}};
const AnimFrame TILE_EFFECT_FRAMES_2[] = {{300, 56}, {85, 6}, {86, 6}, {87, 4}, {88, 4}, {89, 4}, {90, 4},
                                          {88, 4}, {89, 4}, {90, 4}, {88, 4}, {89, 4}, {90, 4}, {88, 4},
                                          {89, 4}, {90, 4}, {88, 4}, {89, 4}, {90, 4}, {255, 999}};
