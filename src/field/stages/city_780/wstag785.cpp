// Stage 785: its tile set, palette runs over four objects; command 835 makes
// it with its opening run, the stage's update without.
#include "field/stage.h"
#include "field/stage_tiles.h"

namespace {

enum { TILES = 4 };

const AnimFrame kRows6[] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {255, 0}};
const AnimFrame kOpening[] = {{0, 4}, {1, 4}, {2, 4},  {3, 4},  {4, 4},  {5, 4},  {6, 4},
                              {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}, {255, 999}};
const AnimFrame kRows12[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {255, 0}};

StageTileSet* tileSetOf(Task* t) { return reinterpret_cast<StageTileSet*>(t); }

}  // namespace

STAGE_MODULE(785)

Task* WSTAG785_createCommand835(int32_t id) {
    return createTaskWithId(WSTAG785_updateTileSet, sizeof(StageTileSet), 0, id);
}

StageTileSet* WSTAG785_createTileSet() {
    StageTileSet* s = tileSetOf(createTask(WSTAG785_updateTileSet, sizeof(StageTileSet), 0));
    if (s) s->done = 1;
    return s;
}

void WSTAG785_updateTileSet(Task* task, Task**) {
    StageTileSet* s = tileSetOf(task);
    switch (task->state) {
        case TASK_RUNNING:
            if (task->substate == 0) {
                const int32_t r = stepAnimationOnce(&s->anim, kOpening);
                if (r == ANIM_END_FRAME) {
                    task->setSubstate(task, 1);
                    stageHide(s->tiles[0]);
                    resetAnimation(&s->anim, kRows12);
                } else {
                    stageShowClut(s->tiles[0], r);
                }
            } else {
                stageShowClut(s->tiles[1], stepLoopingAnimation(&s->anim, kRows12));
            }
            stageShowClut(s->tiles[3], stepLoopingAnimation(&s->anim2, kRows6));
            break;
        case TASK_LEAVING:
            if (task->substate == 0) {
                resetAnimation(&s->anim, kRows6);
                resetAnimation(&s->anim2, kRows6);
                task->setSubstate(task, 1);
            }
            stageShowClut(s->tiles[2], stepLoopingAnimation(&s->anim, kRows6));
            stageShowClut(s->tiles[3], stepLoopingAnimation(&s->anim2, kRows6));
            break;
        case TASK_DESTROY: break;
        default:
            for (int32_t i = 0; i < TILES; i++) s->tiles[i] = stageLastObject(TILES - i);
            resetAnimation(&s->anim2, kRows6);
            if (s->done) {
                task->setState(task, TASK_LEAVING);
            } else {
                resetAnimation(&s->anim, kOpening);
                task->setState(task, TASK_RUNNING);
            }
            break;
    }
}
