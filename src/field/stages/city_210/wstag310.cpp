// Stage 310: two pads that are only shown (no launch finds them), command
// 852, a one-shot launch effect that ends with its animation, and the two
// machines of six objects that close on command (831 and 832).
#include "engine/sound.h"
#include "field/field_mode.h"
#include "field/stage.h"
#include "field/stage_anim.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Runs stage 310's story events, shows two idle pads and handles three commanded tasks. The story
// rules make the tile animations and pads without conditions, and make both machines together with
// event 681. The machines share runSix and closeSix and differ only in their SixLooks table: they
// idle until sub-command 857, play a closing animation and then hide all six objects. The launch
// effect of command 852 has its own update, which destroys the task when the run ends.
enum { PAD_SOUND = 0x4001D, EFFECT_X = 620, EFFECT_Y = 252, EFFECT_FRAME = 20 };

// The second pad has the place and frame of the EFFECT_ constants (620, 252, frame 20), so command
// 852 plays its launch on top of that pad. Move both together.
const StageEffectSpot kPads310[] = {{20, 0, 492, 188}, {20, 0, 620, 252}};

// Drawn only while the effect runs, so nothing shows on the frame it ends.
void drawEffect(void* effect, Layer* layer, int32_t idx) {
    if (static_cast<StageEffect*>(effect)->task.state == TASK_RUNNING) stageDrawEffect(effect, layer, idx);
}

// Closing leads to hidden by itself. CLOSE_TIMER equals the four-tick first row of both closing
// tables.
enum { SIX = 6, MODE_HIDDEN = 0, MODE_IDLE = 2, MODE_CLOSING = 3, CLOSE_SUB = 857, CLOSE_TIMER = 4 };

// A machine's objects, looks and tables (the "W" machine in the second row).
struct SixLooks {
    // The machine owns the six consecutive objects from firstId to firstId + 5.
    int32_t firstId;
    // While idle these frames stay fixed; the rows and loop tables supply the clut instead. Only
    // the closing table supplies frames.
    int16_t rowsFrame, loopFrame, restFrames[2];
    const AnimFrame* rows;
    const AnimFrame* loop;
    const AnimFrame* closing;
};
const AnimFrame kSixRows[] = {{0, 4}, {1, 4}, {255, 0}};
// Records past the end row are never reached.
const AnimFrame kSixLoop[] = {{0, 12}, {1, 12}, {2, 12},  {3, 12},  {4, 12},  {5, 12},  {6, 12}, {7, 12},
                              {8, 12}, {9, 12}, {10, 12}, {11, 12}, {12, 12}, {13, 12}, {255, 0}};
// Eleven rows of 12 ticks make a loop of 132 ticks, against 168 for the fourteen rows of kSixLoop.
const AnimFrame kSixWLoop[] = {{0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12}, {5, 12},
                               {6, 12}, {7, 12}, {8, 12}, {9, 12}, {10, 12}, {255, 0}};
// Frames 39 down to 28 at 4 ticks each take 48 ticks, the same time as kSixWClose.
const AnimFrame kSixClose[] = {{39, 4}, {38, 4}, {37, 4}, {36, 4}, {35, 4}, {34, 4}, {33, 4},
                               {32, 4}, {31, 4}, {30, 4}, {29, 4}, {28, 4}, {255, 999}};
const AnimFrame kSixWClose[] = {{99, 4}, {98, 4}, {97, 4}, {96, 4}, {95, 4}, {94, 4}, {93, 4},
                                {92, 4}, {91, 4}, {90, 4}, {89, 4}, {88, 4}, {255, 999}};
// Objects 5 to 10 belong to this machine and 11 to 16 to the next, so the two ranges meet without
// overlapping.
const SixLooks kSix = {5, 40, 2, {3, 4}, kSixRows, kSixLoop, kSixClose};
const SixLooks kSixW = {11, 41, 17, {18, 19}, kSixRows, kSixWLoop, kSixWClose};

StageTileSix* sixOf(Task* t) { return reinterpret_cast<StageTileSix*>(t); }

// Objects 0 and 1 are seen only while closing and 2 to 5 only while idle. The first update just
// binds the objects and timers; animation begins with the next one.
void runSix(StageTileSix* s, const SixLooks& looks) {
    Task* task = &s->task;
    StageTileAnim* t = s->tiles;
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        // The opening tables only give the first timers: 4, 4, 4, 12, 0, 0.
        const int16_t timers[SIX] = {4, 4, looks.rows[0].duration, looks.loop[0].duration, 0, 0};
        for (int32_t i = 0; i < SIX; i++) {
            t[i].tile = stageLastObject(looks.firstId + i);
            t[i].anim = AnimState{0, timers[i]};
        }
        s->mode = MODE_IDLE;
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (s->mode == MODE_IDLE) {
        stageHide(t[0].tile);
        stageHide(t[1].tile);
        stageShowFrameClut(t[2].tile, looks.rowsFrame, stepLoopingAnimation(&t[2].anim, looks.rows));
        stageShowFrameClut(t[3].tile, looks.loopFrame, stepLoopingAnimation(&t[3].anim, looks.loop));
        stageShowFrameClut(t[4].tile, looks.restFrames[0], 0);
        stageShowFrameClut(t[5].tile, looks.restFrames[1], 0);
        return;
    }
    if (s->mode != MODE_CLOSING) {
        for (StageTileAnim& a : s->tiles) stageHide(a.tile);
        return;
    }
    // Counted afresh in each update, so both objects must reach the end row in the same one. They
    // do, because closeSix gives them equal states and they step through the same table.
    int32_t finished = 0;
    for (int32_t i = 0; i < 2; i++) {
        const int32_t r = stepAnimationOnce(&t[i].anim, looks.closing);
        if (r == ANIM_END_FRAME) {
            // The direct write needs a null test, since the object lookup may have found nothing.
            if (t[i].tile) t[i].tile->frame = 0;
            stageHide(t[i].tile);
            finished++;
        } else {
            stageShowFrame(t[i].tile, r);
        }
    }
    for (int32_t i = 2; i < SIX; i++) stageHide(t[i].tile);
    if (finished == 2) s->mode = MODE_HIDDEN;
}

// Restarts both closing animations from their first row; other sub-commands are ignored.
void closeSix(Task* task, int32_t sub) {
    if (sub != CLOSE_SUB) return;
    StageTileSix* s = sixOf(task);
    s->tiles[0].anim = AnimState{0, CLOSE_TIMER};
    s->tiles[1].anim = AnimState{0, CLOSE_TIMER};
    s->mode = MODE_CLOSING;
}

Task* createSix(TaskUpdate update, int32_t id) {
    Task* t = createTaskWithId(update, sizeof(StageTileSix), 0, id);
    if (t) sixOf(t)->mode = MODE_IDLE;
    return t;
}

// The pads take child places 3 and 4. The rules below use 0 to 2 for the tile animations and
// machines and 5 for events, so a third pad would collide with the events.
void createSpots310(Task* story) {
    for (int32_t i = 0; i < storyCount(kPads310); i++)
        if (kPads310[i].kind == 0)
            stageKeepChild(story, 3 + i, WSTAG310_createEffect(kPads310[i].x, kPads310[i].y, kPads310[i].frame));
}

}  // namespace
namespace {

const StoryRule kRules310[] = {
    {STORY_NEW, {}, {MAKE(createTileAnims, 310, 0)}},
    {STORY_NEW, {}, {STEP(createSpots310)}},
    {STORY_NEW, {P_EQ(23), HOLDS(0x404E, 0)}, {EVENT(680, 5)}},
    {STORY_ELSE, {P_EQ(23), HOLDS(0x404F, 0)}, {EVENT(681, 5), MAKE(WSTAG310_createCommand831, 831, 1), MAKE(WSTAG310_createCommand832, 832, 2)}},
    {STORY_ELSE, {P_EQ(23), HOLDS(0x404F, 1)}, {EVENT(682, 5)}},
    {STORY_ELSE, {P_EQ(38)}, {EVENT(961, 5)}},
};

}  // namespace

// Each end opens the next rule at progress 23: 0x404E leads to 681 and 0x404F to 682. The 0x4050
// set by 682 is what stage 305 needs for event 683.
STORY_END(310, 680, {0x0C13, 1}, {0x7401, 1}, {0x404E, 1})
STORY_END(310, 681, {0x404F, 1}, {0x7400, 1})
STORY_END(310, 682, {0x4050, 1})
STORY_END(310, 961, SET_P(39))

namespace {

const StoryEnd kEnds310[] = {END_ROW(310, 680), END_ROW(310, 681), END_ROW(310, 682), END_ROW(310, 961)};

}  // namespace

STAGE_MODULE_STORY(310, kRules310, kEnds310)

Task* WSTAG310_createEffect(int32_t x, int32_t y, int32_t frame) {
    StageEffect* e = stageCreateEffect(x, y, frame, 0);
    return e ? &e->task : nullptr;
}

// The sound plays before the null test, so it is heard even when no task could be made.
Task* WSTAG310_createCommand852(int32_t id) {
    StageEffect* e = stageCreateEffect(EFFECT_X, EFFECT_Y, EFFECT_FRAME, id);
    SOUND.playSound(PAD_SOUND);
    if (!e) return nullptr;
    e->task.update = WSTAG310_updateEffect;
    return &e->task;
}

// The first update copies the position into the task's keys; the effect itself runs from the
// second update on.
void WSTAG310_updateEffect(Task* task, Task**) {
    StageEffect* e = reinterpret_cast<StageEffect*>(task);
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        task->key1 = e->x;
        task->key2 = e->y;
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (stageRunEffect(e, layer, drawEffect) == PAD_END) task->setState(task, TASK_DESTROY);
}

Task* WSTAG310_createCommand831(int32_t id) { return createSix(WSTAG310_updateTileSix, id); }

void WSTAG310_updateTileSix(Task* task, Task**) { runSix(sixOf(task), kSix); }

void WSTAG310_handleCommand831(Task* task, int32_t sub, int32_t) { closeSix(task, sub); }

Task* WSTAG310_createCommand832(int32_t id) { return createSix(WSTAG310_updateTileSixW, id); }

void WSTAG310_updateTileSixW(Task* task, Task**) { runSix(sixOf(task), kSixW); }

void WSTAG310_handleCommand832(Task* task, int32_t sub, int32_t) { closeSix(task, sub); }
