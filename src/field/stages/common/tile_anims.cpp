// The tile-animation task of the fifteen stages whose map objects cycle
// frames: each stage's frame tables and whether it steps each animation once
// a frame or once per map object that names it.
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage_anim.h"

namespace {

// Cycles the frames of map objects from looping tables picked by stage number. createTileAnims
// makes a task only for a stage that has a set; its first update resets the animations, and each
// later one while running steps them and writes the frames into the field's object list. An
// object's anim number selects the table, and stepOnce decides whether objects sharing an
// animation share one step or each advance it.
const AnimFrame kT1[] = {{50, 18}, {44, 6}, {50, 60}, {44, 6}, {45, 6},  {46, 6}, {44, 6}, {51, 78}, {44, 6}, {45, 6},
                         {46, 6},  {44, 6}, {52, 60}, {44, 6}, {52, 18}, {44, 6}, {45, 6}, {46, 6},  {44, 6}, {255, 0}};
// Lasts 318 ticks, the same as kT1, so the two stay aligned when stepped equally; changing a
// duration in one alone makes them drift.
const AnimFrame kT2[] = {{56, 60}, {47, 6}, {56, 18}, {47, 6}, {48, 6},  {49, 6}, {47, 6}, {57, 78}, {47, 6}, {48, 6},
                         {49, 6},  {47, 6}, {58, 18}, {47, 6}, {58, 60}, {47, 6}, {48, 6}, {49, 6},  {47, 6}, {255, 0}};
// These four tables last 96, 88, 80 and 88 ticks and share frame 75 as their rest, so their moving
// parts shift against each other from loop to loop.
const AnimFrame kT3[] = {{51, 8}, {52, 8}, {53, 8}, {54, 8}, {55, 8}, {56, 8}, {57, 8}, {75, 40}, {255, 0}};
const AnimFrame kT4[] = {{58, 8}, {59, 8}, {60, 8}, {61, 8}, {62, 8}, {63, 8}, {75, 40}, {255, 0}};
const AnimFrame kT5[] = {{64, 8}, {65, 8}, {66, 8}, {67, 8}, {68, 8}, {75, 40}, {255, 0}};
const AnimFrame kT6[] = {{69, 8}, {70, 8}, {71, 8}, {72, 8}, {73, 8}, {74, 8}, {75, 40}, {255, 0}};
const AnimFrame kT7[] = {{50, 8}, {51, 4}, {52, 8}, {53, 4}, {54, 8},  {55, 4},  {56, 8},  {57, 16}, {58, 4},
                         {59, 8}, {60, 4}, {61, 8}, {62, 8}, {63, 12}, {64, 20}, {65, 4},  {66, 8},  {67, 4},
                         {68, 8}, {69, 8}, {70, 8}, {71, 8}, {72, 8},  {73, 4},  {74, 8},  {75, 4},  {76, 8},
                         {77, 8}, {78, 8}, {79, 8}, {80, 8}, {81, 12}, {82, 8},  {83, 30}, {255, 0}};
const AnimFrame kT8[] = {{53, 8}, {54, 8}, {55, 8}, {56, 4}, {57, 40}, {58, 8}, {255, 0}};
// kT9 and kT10 last 248 ticks and kT11 240, so the third gains 8 ticks on the others with each
// pass. All three rest on frame 82 for 160 ticks.
const AnimFrame kT9[] = {{50, 8}, {51, 8}, {52, 8}, {53, 8}, {54, 8},   {55, 8}, {56, 8},
                         {57, 8}, {58, 8}, {59, 8}, {60, 8}, {82, 160}, {255, 0}};
const AnimFrame kT10[] = {{61, 8}, {62, 8}, {63, 8}, {64, 8}, {65, 8},   {66, 8}, {67, 8},
                          {68, 8}, {69, 8}, {70, 8}, {71, 8}, {82, 160}, {255, 0}};
const AnimFrame kT11[] = {{72, 8}, {73, 8}, {74, 8}, {75, 8}, {76, 8},   {77, 8},
                          {78, 8}, {79, 8}, {80, 8}, {81, 8}, {82, 160}, {255, 0}};

}  // namespace

// Per-tile stages have one map object per animation, so stepping once per
// object runs each animation at its own pace.
const TileAnimSet TILE_ANIM_SETS[] = {
    {233, 2, 0, {kT1, kT2}},
    {927, 2, 0, {kT1, kT2}},
    {232, 2, 0, {kT1, kT2}},
    {311, 4, 0, {kT3, kT4, kT5, kT6}},
    {310, 4, 0, {kT3, kT4, kT5, kT6}},
    {406, 1, 0, {kT7}},
    {954, 1, 0, {kT7}},
    {405, 1, 0, {kT7}},
    {731, 1, 1, {kT8}},
    {730, 1, 1, {kT8}},
    {630, 3, 1, {kT9, kT10, kT11}},
    {635, 3, 1, {kT9, kT10, kT11}},
    {555, 3, 1, {kT9, kT10, kT11}},
    {640, 3, 1, {kT9, kT10, kT11}},
    {645, 3, 1, {kT9, kT10, kT11}},
    {0, 0, 0, {}},
};

const TileAnimSet* tileAnimSetFor(int32_t stage) {
    // The row with stage 0 ends the list, so new rows go above it and stage 0 itself finds
    // nothing.
    for (const TileAnimSet* s = TILE_ANIM_SETS; s->stage; s++)
        if (s->stage == stage) return s;
    return nullptr;
}

Task* createTileAnims(int32_t stage) {
    const TileAnimSet* set = tileAnimSetFor(stage);
    if (!set) return nullptr;
    Task* task = createTask(updateTileAnims, sizeof(StageTileAnims), 0);
    // The set belongs to the constant table and is only pointed to; updateTileAnims reads it
    // without a null test, so it must be set before the first update.
    if (task) reinterpret_cast<StageTileAnims*>(task)->set = set;
    return task;
}

void updateTileAnims(Task* task, Task**) {
    StageTileAnims* t = reinterpret_cast<StageTileAnims*>(task);
    const TileAnimSet* set = t->set;
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        // The first update only loads the timers; objects keep their frames until the next one.
        for (int32_t k = 0; k < set->count; k++) resetAnimation(&t->anims[k], set->tables[k]);
        task->setState(task, TASK_RUNNING);
        return;
    }
    int32_t frames[TILE_ANIM_IDS] = {};
    // Stepped ahead of the object loop, so objects naming the same animation show the same frame.
    if (set->stepOnce)
        for (int32_t k = 0; k < set->count; k++) frames[k] = stepLoopingAnimation(&t->anims[k], set->tables[k]);
    StageTile* tiles = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(tiles);
    for (int32_t i = 0; i < count; i++) {
        const int32_t k = tiles[i].anim;
        // Anim numbers start at 1: anim 2 uses tables[1]. Objects with 0 or a number above the
        // set's count keep their frame.
        if (k < 1 || k > set->count) continue;
        // Without stepOnce each object advances the timer itself: two objects naming one animation
        // at 2 ticks a frame would run it at 4.
        const int32_t frame = set->stepOnce ? frames[k - 1] : stepLoopingAnimation(&t->anims[k - 1], set->tables[k - 1]);
        // The frame is stored in 8 bits; the tables go no higher than 83 before their end rows.
        tiles[i].frame = (uint8_t)frame;
    }
}
