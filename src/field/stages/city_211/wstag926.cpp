// Stage 926: its sinking platform (command 854), which carries the player
// down one pixel a frame, whatever the frame time, for 150 frames.
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_tiles.h"

namespace {

enum { SINK_FRAMES = 149 };

}  // namespace

STAGE_MODULE(926)

Task* WSTAG926_createCommand854(int32_t id) {
    return createTaskWithId(WSTAG926_updateTileTimer, sizeof(StageTileTimer), 0, id);
}

void WSTAG926_updateTileTimer(Task* task, Task**) {
    StageTileTimer* t = reinterpret_cast<StageTileTimer*>(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        task->setState(task, TASK_RUNNING);
        t->tile = stageLastObject(1);
        if (t->tile) {
            t->tile->y--;
            t->tile->visible = 1;
        }
        t->timer = 0;
        return;
    }
    if (t->tile) t->tile->y++;
    Actor* player = reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, -1, ACTOR_PLAYER));
    if (player) player->pos.y += 256;
    if (++t->timer > SINK_FRAMES) task->setState(task, TASK_DESTROY);
}
