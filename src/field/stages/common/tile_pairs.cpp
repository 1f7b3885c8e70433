// The two-object doors of stages 795, 800 and 810: closed, the first object
// rests with a palette loop and the second is hidden; opened, the first plays
// its opening run once and rests open while the second glows beside it.
#include "field/stage_tiles.h"

namespace {

// Steps a door made of two map objects, with the task state as the door's state: TASK_RUNNING is
// closed and TASK_LEAVING is open, not on its way out. The creator stores an object id and a done
// flag; the first update finds that object and the one with the next id, and picks closed or open
// from the flag. Sub 859 opens the door later. Frames and palette rows come from the stage's looks
// table.
enum { OPEN_SUB = 859 };

int32_t stepLoop(AnimState* a, const AnimFrame* frames) { return stepAnimationU8(a, frames, 0); }

}  // namespace

Task* stageCreateTilePair(TaskUpdate update, int32_t id, int32_t anim, int32_t done) {
    Task* t = id < 0 ? createTask(update, sizeof(StageTilePair), 0)
                     : createTaskWithId(update, sizeof(StageTilePair), 0, id);
    StageTilePair* p = reinterpret_cast<StageTilePair*>(t);
    if (!p) return nullptr;
    // The first update reads both fields, so they are set before the task is handed out.
    p->anim = anim;
    p->done = done;
    return t;
}

void stageRunTilePair(StageTilePair* p, const TilePairLooks* looks) {
    Task* task = &p->task;
    StageTileAnim* first = &p->anims[0];
    StageTileAnim* second = &p->anims[1];
    switch (task->state) {
        case TASK_RUNNING:
            stageShowFrameClut(first->tile, looks->closedFrame, stepLoop(&first->anim, looks->closedRows));
            stageHide(second->tile);
            break;
        case TASK_LEAVING: {
            // Shown when no run is playing and also on the call where the run ends, so the end
            // marker never reaches the tile.
            int32_t frame = looks->openFrame;
            if (p->playing) {
                const int32_t r = stepAnimationU8(&first->anim, looks->opening, 1);
                if (r == ANIM_END_FRAME)
                    p->playing = 0;
                else
                    frame = r;
            }
            // Row 0 replaces whichever row the closed loop had reached.
            stageShowFrameClut(first->tile, frame, 0);
            stageShowFrameClut(second->tile, looks->secondFrame, stepLoop(&second->anim, looks->openRows));
            break;
        }
        case TASK_DESTROY: break;
        default:
            first->tile = stageLastObject(p->anim);
            second->tile = stageLastObject(p->anim + 1);
            resetAnimation(&first->anim, looks->closedRows);
            resetAnimation(&second->anim, looks->openRows);
            p->playing = 0;
            if (!p->done) {
                task->setState(task, TASK_RUNNING);
                break;
            }
            // One AnimState serves both of the first object's tables, so it is rewound onto the
            // opening before the state changes.
            resetAnimation(&first->anim, looks->opening);
            task->setState(task, TASK_LEAVING);
            p->playing = looks->doneReplays;
            break;
    }
}

void stageOpenTilePair(Task* task, int32_t sub, const TilePairLooks* looks) {
    if (sub != OPEN_SUB) return;
    StageTilePair* p = reinterpret_cast<StageTilePair*>(task);
    p->playing = 1;
    resetAnimation(&p->anims[0].anim, looks->opening);
    task->setState(task, TASK_LEAVING);
}

// Stages 795 and 800 share their tables (low-byte durations).
const AnimFrame TILE_PAIR_CLOSED_ROWS[] = {{0, 8}, {1, 8}, {255, 0}};
// Ten frames of 4 ticks, 40 in all, ending on frame 80.
const AnimFrame TILE_PAIR_OPENING[] = {{71, 4}, {72, 4}, {73, 4}, {74, 4}, {75, 4}, {76, 4},
                                       {77, 4}, {78, 4}, {79, 4}, {80, 4}, {255, 0}};
const AnimFrame TILE_PAIR_OPEN_ROWS[] = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {255, 0}};
const TilePairLooks TILE_PAIR_LOOKS = {TILE_PAIR_CLOSED_ROWS, TILE_PAIR_OPENING, TILE_PAIR_OPEN_ROWS, 70, 80, 81, 0};
