// The tile cursors of stages 480 and 481 (the same data in both): console
// lamps 1-5 pulse twelve times through four palette rows, flash once through
// six, and start over; each lamp walks its own list of sequences.
#include "engine/gfx.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage_tiles.h"

namespace {

enum { MAX_TICKS = 4, PULSES = 12 };

#define PULSE(K) {62 + 2 * K, 10, 0, 0}, {62 + 2 * K, 10, 1, 0}, {62 + 2 * K, 10, 2, 0}, {62 + 2 * K, 10, 1, 1}
#define FLASH(K) \
    {63 + 2 * K, 4, 2, 0}, {63 + 2 * K, 4, 4, 0}, {63 + 2 * K, 4, 6, 0}, {63 + 2 * K, 4, 4, 0}, {63 + 2 * K, 4, 2, 0}, \
        {63 + 2 * K, 4, 0, 1}
const StageTileFrame kPulses[TILE_CURSORS][4] = {{PULSE(1)}, {PULSE(2)}, {PULSE(3)}, {PULSE(4)}, {PULSE(5)}};
const StageTileFrame kFlashes[TILE_CURSORS][6] = {{FLASH(1)}, {FLASH(2)}, {FLASH(3)}, {FLASH(4)}, {FLASH(5)}};
#undef PULSE
#undef FLASH

#define LIST(K) \
    {kPulses[K], kPulses[K], kPulses[K], kPulses[K], kPulses[K], kPulses[K], kPulses[K], \
     kPulses[K], kPulses[K], kPulses[K], kPulses[K], kPulses[K], kFlashes[K], nullptr}

}  // namespace

const TileSequenceList STAGE_TILE_CURSOR_LISTS[TILE_CURSORS] = {LIST(0), LIST(1), LIST(2), LIST(3), LIST(4)};
#undef LIST

// Every record has a duration, so the catch-up ends within a few records.
void stageStepTileSequences(StageTile* tile, const TileSequenceList list, StageTileCursor* cursor) {
    int32_t ticks = GFX.funcs.getFrameTime();
    if (ticks > MAX_TICKS) ticks = MAX_TICKS;
    cursor->timer -= ticks;
    while (cursor->timer < 1) {
        if (list[cursor->seq][cursor->index].last) {
            cursor->seq++;
            cursor->index = 0;
            if (cursor->seq >= CURSOR_SEQS || !list[cursor->seq]) cursor->seq = 0;
        } else {
            cursor->index++;
        }
        cursor->timer += list[cursor->seq][cursor->index].duration;
    }
    const StageTileFrame& f = list[cursor->seq][cursor->index];
    tile->frame = f.frame;
    tile->clutRow = f.clutRow;
}

void stageRunTileCursors(StageTileCursors* c) {
    Task* task = &c->task;
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        for (int32_t k = 0; k < TILE_CURSORS; k++)
            c->cursors[k] = StageTileCursor{0, 0, STAGE_TILE_CURSOR_LISTS[k][0][0].duration};
        task->setState(task, TASK_RUNNING);
        return;
    }
    StageTile* objects = FIELDSTG_state.objects;
    const int32_t count = FIELDSTG_objectCount(objects);
    for (int32_t i = 0; i < count; i++) {
        const int32_t id = objects[i].anim;
        if (id >= 1 && id <= TILE_CURSORS)
            stageStepTileSequences(&objects[i], STAGE_TILE_CURSOR_LISTS[id - 1], &c->cursors[id - 1]);
    }
}
