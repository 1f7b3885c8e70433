// Stage 545: its palette-run tile (command 847, made by the stage's update)
// and its tile switch (command 848), which plays runs of its own object and
// starts the five objects placed about the room.
#include "engine/sound.h"
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_tiles.h"

namespace {

// Runs two command-driven tile tasks and the stage's story. The command handlers only change a
// task's state, substate, step or a pending number; the drawing follows in the task's next update.
// The palette tile rests on one row until its command plays a run through the others. The switch
// task owns five child tasks, which stay hidden until a sub-command names one and the switch
// passes the start on. Here TASK_LEAVING means "play the run" for the palette tile and the
// children, while the switch does nothing in that state.
enum {
    PALETTE_SUB = 858,
    TILE_FRAME = 24,
    TILE_ROW = 9,
    SWITCH_CHILDREN = TILE_ATS,
    RUN_FIRST = 1,
    RUN_FIRST_DONE = 2,
    RUN_SECOND = 3,
    RUN_SECOND_DONE = 4,
    RUN_LOOP = 5,
};

constexpr int32_t kPaletteSound = 0x4C0002, kLoopSound = 0x4C0001, kSwitchSound = (int32_t)0x8004474A;

// The first number is a palette row, not a tile frame: the run goes from row 9 down to 0 and back
// up to 8. The task then rests on TILE_ROW, 9, so the end joins the resting look without a jump.
const AnimFrame kPalette[] = {{9, 25}, {8, 4},  {7, 4},  {6, 4},  {5, 4},  {4, 4},  {3, 6},  {2, 7},  {1, 8},  {0, 8},
                              {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 10}, {8, 10}, {255, 999}};
// Ends on frame 8, the same frame playSwitchOnce is told to rest on.
const AnimFrame kSwitch0[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {255, 999}};
const AnimFrame kSwitch1[] = {{10, 4}, {9, 10}, {255, 999}};
// Has the frames of kSwitch1 but is stepped as a loop, so 10 and 9 alternate until another
// sub-command changes the substate.
const AnimFrame kSwitch2[] = {{10, 4}, {9, 4}, {255, 0}};
const AnimFrame kTileAt[] = {{11, 4}, {12, 4}, {13, 7}, {14, 9}, {15, 10}, {16, 8},   {17, 4},
                             {18, 4}, {19, 4}, {20, 4}, {21, 4}, {22, 4},  {23, 100}, {255, 0}};

StageTileTask* tileTaskOf(Task* t) { return reinterpret_cast<StageTileTask*>(t); }
StageTileSwitch* switchOf(Task* t) { return reinterpret_cast<StageTileSwitch*>(t); }

// One frame of a once-played run of the switch's own object, which rests on
// `done` at the end and the switch goes on to `next`.
void playSwitchOnce(StageTileSwitch* s, const AnimFrame* frames, int32_t done, int32_t next) {
    Task* task = &s->task;
    // Step 0 marks a fresh run. Moving to step 1 keeps the next frames from resetting the
    // animation, and putting the step back to 0 replays the run from its start.
    if (task->step == 0) {
        resetAnimation(&s->obj.anim, frames);
        task->setStep(task, 1);
    }
    const int32_t r = stepAnimationOnce(&s->obj.anim, frames);
    if (r != ANIM_END_FRAME) {
        stageShowFrame(s->obj.tile, r);
        return;
    }
    // The end value is no tile frame, so `done` is shown in its place. It has to be drawn here
    // because the `next` substates draw nothing.
    stageShowFrame(s->obj.tile, done);
    task->setSubstate(task, next);
}

// Event 710's end sets 0x4051, which turns the first rule off and lets event 711 start at P 26.
// The end of 711 moves P to 27 and so closes the second rule.
const StoryRule kRules545[] = {
    {STORY_NEW, {HOLDS(0x4051, 0)}, {MAKE(WSTAG545_createTileTask, 847, 0)}},
    {STORY_ELSE, {P_EQ(26), HOLDS(0x4051, 1)}, {EVENT(711, 2)}},
};

}  // namespace

STORY_END(545, 710, {0x4051, 1}, {0x7400, 1})
STORY_END(545, 711, SET_P(27))

namespace {

const StoryEnd kEnds545[] = {END_ROW(545, 710), END_ROW(545, 711)};

}  // namespace

STAGE_MODULE_STORY(545, kRules545, kEnds545)

const StageTileAtSpot WSTAG545_updateTileSwitchSpots[TILE_ATS] = {
    {648, 471, 3}, {815, 368, 4}, {592, 287, 5}, {775, 457, 6}, {564, 369, 7},
};

Task* WSTAG545_createTileTask(int32_t id) {
    return createTaskWithId(WSTAG545_updateTileTask, sizeof(StageTileTask), 0, id);
}

void WSTAG545_updateTileTask(Task* task, Task**) {
    StageTileTask* t = tileTaskOf(task);
    if (task->state == TASK_DESTROY) return;
    // At rest the same frame and row are drawn again on each update.
    if (task->state == TASK_RUNNING) {
        stageShowFrameClut(t->obj.tile, TILE_FRAME, TILE_ROW);
        return;
    }
    if (task->state == TASK_LEAVING) {
        // Substate 0 is the first frame of the run, so the reset and the sound happen once and not
        // on each frame.
        if (task->substate == 0) {
            resetAnimation(&t->obj.anim, kPalette);
            task->setSubstate(task, 1);
            SOUND.playSound(kPaletteSound);
        }
        const int32_t r = stepAnimationOnce(&t->obj.anim, kPalette);
        if (r == ANIM_END_FRAME) task->setState(task, TASK_RUNNING);
        // On the last step r is the end value and not a row, so the resting row is drawn in the
        // same frame that returns the task to TASK_RUNNING.
        stageShowFrameClut(t->obj.tile, TILE_FRAME, r == ANIM_END_FRAME ? TILE_ROW : r);
        return;
    }
    // Reached on the first update, before any other state is set; the tile is looked up once and
    // kept for later frames.
    task->setState(task, TASK_RUNNING);
    resetAnimation(&t->obj.anim, kPalette);
    t->obj.tile = stageLastObject(1);
}

void WSTAG545_handleCommand847(Task* task, int32_t sub, int32_t) {
    // Other sub-commands leave the tile as it is.
    if (sub == PALETTE_SUB) task->setState(task, TASK_LEAVING);
}

Task* WSTAG545_createCommand848(int32_t id) {
    // The extra bytes hold one Task pointer for each of the five spots; the update receives them
    // as `children`.
    return createTaskWithId(WSTAG545_updateTileSwitch, sizeof(StageTileSwitch),
                            SWITCH_CHILDREN * (int32_t)sizeof(Task*), id);
}

void WSTAG545_updateTileSwitch(Task* task, Task** children) {
    StageTileSwitch* s = switchOf(task);
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    // The first update only sets up: it finds the switch's object, makes the children and returns
    // before anything is drawn.
    if (task->state != TASK_RUNNING) {
        s->obj.tile = stageLastObject(2);
        resetAnimation(&s->obj.anim, kSwitch0);
        for (int32_t k = 0; k < TILE_ATS; k++) {
            const StageTileAtSpot& spot = WSTAG545_updateTileSwitchSpots[k];
            children[k] = &WSTAG545_createTileAt(spot.anim, spot.x, spot.y)->task;
        }
        s->silent = 0;
        s->spawn = 0;
        task->setState(task, TASK_RUNNING);
        return;
    }
    switch (task->substate) {
        // The object stays hidden until sub-command 861, 862 or 863 picks a run.
        case 0: stageHide(s->obj.tile); break;
        case RUN_FIRST: playSwitchOnce(s, kSwitch0, 8, RUN_FIRST_DONE); break;
        case RUN_SECOND: playSwitchOnce(s, kSwitch1, 9, RUN_SECOND_DONE); break;
        case RUN_LOOP:
            if (task->step == 0) {
                resetAnimation(&s->obj.anim, kSwitch2);
                task->setStep(task, 1);
                SOUND.playSound(kLoopSound);
            }
            stageShowFrame(s->obj.tile, stepLoopingAnimation(&s->obj.anim, kSwitch2));
            break;
        // The two done substates land here: nothing is redrawn, so the resting frame stays.
        default: break;
    }
    // spawn counts from 1, with 0 for none. Sub-command 866 stores 3, which starts children[2],
    // made from the third spot.
    if (s->spawn > 0 && s->spawn <= TILE_ATS && children[s->spawn - 1])
        children[s->spawn - 1]->setState(children[s->spawn - 1], TASK_LEAVING);
    // Cleared so that a child is started once per command. There is one slot, so a second start
    // command before this update replaces the first.
    s->spawn = 0;
}

// Every sub-command sounds and restarts the current run, also one the switch
// does not know.
void WSTAG545_handleCommand848(Task* task, int32_t sub, int32_t) {
    StageTileSwitch* s = switchOf(task);
    if (!s->silent) SOUND.playSound(kSwitchSound);
    if (sub == 861) task->setSubstate(task, RUN_FIRST);
    if (sub == 862) task->setSubstate(task, RUN_SECOND);
    if (sub == 863) task->setSubstate(task, RUN_LOOP);
    // Maps 864 to 868 onto 1 to 5 and leaves the run's substate alone.
    if (sub >= 864 && sub <= 868) s->spawn = sub - 863;
    // Makes the current run reset on the next update. This holds for child starts too: 865 during
    // RUN_FIRST also sends the switch back to frame 0.
    task->setStep(task, 0);
}

StageTileAt* WSTAG545_createTileAt(int32_t anim, int32_t x, int32_t y) {
    StageTileAt* t = reinterpret_cast<StageTileAt*>(createTask(WSTAG545_updateTileAt, sizeof(StageTileAt), 0));
    if (!t) return nullptr;
    // The update's setup branch reads these values to find and place the object, so they must be
    // stored before it runs.
    t->anim = anim;
    t->x = x;
    t->y = y;
    return t;
}

void WSTAG545_updateTileAt(Task* task, Task**) {
    StageTileAt* t = reinterpret_cast<StageTileAt*>(task);
    switch (task->state) {
        // Hidden while waiting; the switch moves the task to TASK_LEAVING to play it.
        case TASK_RUNNING: stageHide(t->obj.tile); break;
        case TASK_LEAVING:
            // Resets once at the start of the run; later frames only step it.
            if (task->substate == 0) {
                resetAnimation(&t->obj.anim, kTileAt);
                task->setSubstate(task, 1);
            }
            stageShowFrame(t->obj.tile, stepHeldAnimation(&t->obj.anim, kTileAt));
            break;
        case TASK_DESTROY: break;
        default:
            task->setState(task, TASK_RUNNING);
            resetAnimation(&t->obj.anim, kTileAt);
            t->obj.tile = stageLastObject(t->anim);
            // The lookup may give no object, so the position is written only when one was found.
            if (t->obj.tile) {
                t->obj.tile->x = (int16_t)t->x;
                t->obj.tile->y = (int16_t)t->y;
            }
            break;
    }
}
