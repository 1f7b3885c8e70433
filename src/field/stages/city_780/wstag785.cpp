// Stage 785: its tile set, palette runs over four objects (command 835 makes
// it with its opening run, the stage's update without), and the mark over an
// actor's head (command 807).
#include "engine/file.h"
#include "engine/sprite.h"
#include "field/field_actors.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

enum { TILES = 4 };

const AnimFrame kRows6[] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {255, 0}};
// Fourteen rows of 4 add up to 56. Unlike the other two tables this one is played once, and its
// end starts the kRows12 loop.
const AnimFrame kOpening[] = {{0, 4}, {1, 4}, {2, 4},  {3, 4},  {4, 4},  {5, 4},  {6, 4},
                              {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}, {255, 999}};
const AnimFrame kRows12[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 4}, {11, 4}, {255, 0}};

enum { MARK_FILE = 455, MARK_DEPTH = 2, MARK_RAISE = 24, MARK_TICKS = 3 };

StageActorMark* markOf(Task* t) { return reinterpret_cast<StageActorMark*>(t); }

StageTileSet* tileSetOf(Task* t) { return reinterpret_cast<StageTileSet*>(t); }

// Event 1 ends with SET_P(1), the progress that the second row tests, so it leads on to event 3.
const StoryRule kRules785[] = {
    {STORY_NEW, {P_EQ(0)}, {EVENT(1, 0)}},
    {STORY_ELSE, {P_EQ(1)}, {EVENT(3, 0)}},
};

}  // namespace

STORY_END(785, 1, SET_P(1))

namespace {

const StoryEnd kEnds785[] = {END_ROW(785, 1)};

}  // namespace

STAGE_MODULE_STORY(785, kRules785, kEnds785)

Task* WSTAG785_createCommand835(int32_t id) {
    return createTaskWithId(WSTAG785_updateTileSet, sizeof(StageTileSet), 0, id);
}

StageTileSet* WSTAG785_createTileSet() {
    StageTileSet* s = tileSetOf(createTask(WSTAG785_updateTileSet, sizeof(StageTileSet), 0));
    // done has to be set before the first update, which reads it to skip the opening and go
    // straight to TASK_LEAVING.
    if (s) s->done = 1;
    return s;
}

// TASK_LEAVING is not an exit here: its branch keeps looping until something else changes the
// state. Tile 3 is animated in both states, tiles 0 and 1 only while running, and tile 2 only
// while leaving.
void WSTAG785_updateTileSet(Task* task, Task**) {
    StageTileSet* s = tileSetOf(task);
    switch (task->state) {
        case TASK_RUNNING:
            if (task->substate == 0) {
                const int32_t r = stepAnimationOnce(&s->anim, kOpening);
                // At the end of the opening its tile is hidden and anim is reused for kRows12.
                // Tile 1 is first shown on the next call.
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
            // Substate 0 marks the first pass through this branch. Resetting both animations
            // together, on the same table, keeps tiles 2 and 3 on the same row from then on.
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
            // The numbers run backwards: tiles[0] takes 4 and tiles[3] takes 1.
            for (int32_t i = 0; i < TILES; i++) s->tiles[i] = stageLastObject(TILES - i);
            resetAnimation(&s->anim2, kRows6);
            if (s->done) {
                // anim needs no reset on this path, because the TASK_LEAVING branch resets it on
                // its first pass.
                task->setState(task, TASK_LEAVING);
            } else {
                resetAnimation(&s->anim, kOpening);
                task->setState(task, TASK_RUNNING);
            }
            break;
    }
}

Task* WSTAG785_createCommand807(int32_t id) {
    return createTaskWithId(WSTAG785_updateActorMark, sizeof(StageActorMark), 0, id);
}

// It shows up through frames 50 to 52 and rests on its kind's frame; leaving,
// it shows 54 and 55 and ends.
void WSTAG785_updateActorMark(Task* task, Task**) {
    StageActorMark* m = markOf(task);
    if (task->state == TASK_DESTROY) return;
    // Set-up only changes the state; counting and drawing begin with the next call.
    if (task->state != TASK_RUNNING && task->state != TASK_LEAVING) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    task->step += GFX.funcs.getFrameTime();
    if (task->state == TASK_RUNNING) {
        // Substates 0 to 2 are the opening pictures, so substate 2 shows frame 52. Substate 3
        // stops the advance, and kind then picks frame 60 for 2 and 61 for any other value.
        if (task->substate < 3 && task->step > MARK_TICKS) task->setSubstate(task, task->substate + 1);
        WSTAG785_drawActorMark(m, task->substate < 3 ? 50 + task->substate : m->kind == 2 ? 60 : 61);
        return;
    }
    if (task->substate == 0 && task->step > MARK_TICKS) task->setSubstate(task, 1);
    WSTAG785_drawActorMark(m, task->substate == 0 ? 54 : 55);
    // The test comes after the draw, so the update that ends the task still shows frame 55.
    if (task->substate == 1 && task->step > MARK_TICKS) task->setState(task, TASK_DESTROY);
}

void WSTAG785_handleCommand807(Task* task, int32_t sub, int32_t arg) {
    StageActorMark* m = markOf(task);
    // Either sub-command replaces the kind and the actor without restarting the opening frames.
    if (sub == 808 || sub == 809) {
        m->kind = sub == 808 ? 2 : 3;
        // The pointer is kept and read again at each draw, so the actor has to stay valid while
        // the mark is shown. A null result leaves the mark undrawn.
        m->actor = reinterpret_cast<Actor*>(TASK_REGISTRY.funcs.find(TASK_ID_ACTOR, arg, -1));
    }
    if (sub == 810) task->setState(task, TASK_LEAVING);
}

// Without its actor the mark draws nothing.
void WSTAG785_drawActorMark(StageActorMark* mark, int32_t frame) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(MARK_FILE, 1));
    if (!mark->actor || !sheet) return;
    static SpriteDrawer drawer;
    initSpriteDrawer(&drawer);
    drawer.bind(&drawer);
    SPRITE_DRAWER->setLayerId(FIELD_LAYER_MAP, MARK_DEPTH);
    SPRITE_DRAWER->setTexture(320, 256);
    SPRITE_DRAWER->setFollowScroll(1);
    // Actor positions hold 256 units per pixel: a y of 51200 is pixel 200, which puts the mark at
    // 176.
    SPRITE_DRAWER->draw(sheet, frame, mark->actor->pos.x / 256, mark->actor->pos.y / 256 - MARK_RAISE);
}
