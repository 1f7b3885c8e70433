// Stage 790: its tile group (command 809), a mechanism of eight objects that
// sinks, lights and changes over on sub-command 812, and its frame task
// (command 808), an object counted through five frames on sub-command 814.
#include "engine/sound.h"
#include "field/field_actors.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// RUN is the substate that sub-commands 812 and 814 set to start their tasks working.
enum { GROUP_TILES = 8, GROUP_ID = 809, RUN = 1, LIT_ROW = 15, FRAME_COUNT = 20 };

constexpr int32_t kStartSound = (int32_t)0x8100383C, kLightSound = 0x1000002, kFrameSound = (int32_t)0x8100303C;

StageTileGroup* groupOf(Task* t) { return reinterpret_cast<StageTileGroup*>(t); }

// runGroup and sink use the tile pointers unchecked, so this has to pass first.
bool complete(const StageTileGroup* g) {
    for (StageTile* t : g->tiles)
        if (!t) return false;
    return true;
}

// which holds indices into tiles, not object numbers. The counter is tested before it ticks:
// rising by 1 from 0, an until of 8 moves on 1, 3, 5 and 7, four units in all, and 16 gives eight.
void sink(StageTileGroup* g, const int32_t* which, int32_t count, int32_t until) {
    Task* task = &g->task;
    if (task->counter & 1)
        for (int32_t i = 0; i < count; i++) g->tiles[which[i]]->y++;
    task->tickCounter(task);
    if (task->counter >= until) task->nextStep(task);
}

// A finished step goes straight on to the next one in the same frame.
void runGroup(StageTileGroup* g) {
    Task* task = &g->task;
    StageTile** t = g->tiles;
    // Tiles 1 and 5 are in both lists, so they go on sinking after 0 and 2 have stopped.
    static const int32_t kFirst[] = {0, 1, 2, 5}, kSecond[] = {1, 5};
    if (task->step == 0) {
        SOUND.playSound(kStartSound);
        task->nextStep(task);
    }
    if (task->step == 1) sink(g, kFirst, 4, 8);
    if (task->step == 2) sink(g, kSecond, 2, 16);
    if (task->step == 3) {
        // A counter of 0 marks the first pass of this step, so the sound plays once. This relies
        // on nextStep leaving the counter at 0.
        if (task->counter == 0) {
            t[3]->visible = 1;
            SOUND.playSound(kLightSound);
            task->tickCounter(task);
        }
        // The row is only read here; whatever animates the object has to bring it to exactly 15
        // before the step can end.
        if (t[3]->clutRow == LIT_ROW) task->nextStep(task);
    }
    if (task->step == 4) {
        if (task->counter == 0) {
            t[3]->visible = 0;
            t[5]->visible = 0;
            t[4]->visible = 1;
            t[6]->visible = 1;
            task->tickCounter(task);
        }
        // Tile 7 replaces tile 6 while tile 4 stays visible. No block handles the step after this
        // one, so the mechanism then rests.
        if (t[6]->clutRow == LIT_ROW) {
            t[6]->visible = 0;
            t[7]->visible = 1;
            task->nextStep(task);
        }
    }
}

const StoryRule kRules790[] = {
    {STORY_NEW, {}, {MAKE(WSTAG790_createCommand809, 809, 2), MAKE(WSTAG790_createCommand808, 808, 1)}},
    {STORY_NEW, {P_EQ(1)}, {EVENT(4, 0)}},
};

}  // namespace

STAGE_MODULE_RULES(790, kRules790)

Task* WSTAG790_createCommand809(int32_t) {
    return createTaskWithId(WSTAG790_updateTileGroup, sizeof(StageTileGroup), 0, GROUP_ID);
}

// Without all eight of its objects the mechanism writes nothing.
void WSTAG790_updateTileGroup(Task* task, Task**) {
    StageTileGroup* g = groupOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        // These are objects 2 to 9; object 1 belongs to the frame task. The search is done once,
        // so an object missing now keeps the mechanism idle.
        for (int32_t i = 0; i < GROUP_TILES; i++) g->tiles[i] = FIELDSTG_findObject(2 + i);
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->substate == RUN && complete(g)) runGroup(g);
}

void WSTAG790_handleCommand809(Task* task, int32_t sub, int32_t) {
    if (sub == 812) task->setSubstate(task, RUN);
}

Task* WSTAG790_createCommand808(int32_t id) {
    return createTaskWithId(WSTAG790_updateFrameTask, sizeof(StageFrameTask), 0, id);
}

void WSTAG790_updateFrameTask(Task* task, Task**) {
    StageFrameTask* f = reinterpret_cast<StageFrameTask*>(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) task->setState(task, TASK_RUNNING);
    // A step other than 0 marks the count as finished, which keeps later updates from playing the
    // sound again.
    if (task->substate != RUN || task->step != 0) return;
    // A frame lasts four counts: 0 to 3 give 5, 4 to 7 give 6, and so on to 16 to 19, which give
    // 9.
    f->frame = task->counter / 4 + 5;
    task->tickCounter(task);
    if (task->counter < FRAME_COUNT) {
        // The count goes on even without the object, so the sound still comes at the end.
        StageTile* t = FIELDSTG_findObject(1);
        if (t) t->frame = (uint8_t)f->frame;
        return;
    }
    SOUND.playSound(kFrameSound);
    task->nextStep(task);
}

void WSTAG790_handleCommand808(Task* task, int32_t sub, int32_t) {
    if (sub == 814) task->setSubstate(task, RUN);
}
