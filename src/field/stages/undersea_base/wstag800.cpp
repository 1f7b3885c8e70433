// Stage 800: its launch pads, its countdown, which starts event 1506 when it
// runs out, the two one-shot runs of command 839 and its door (command 837).
#include "field/stage.h"
#include "field/stage_story.h"
#include "field/stage_objects.h"
#include "field/stage_tiles.h"

namespace {

// Makes a countdown, four pads and a door whose form follows flag 0x4061, which the end of event
// 850 carries. Command 839 makes a task that plays two tiles side by side, one changing its frame
// and the other its palette row, and destroys itself when both are done. Event 871 follows 870
// through flag 0x4044.
enum { COUNTDOWN_FILE_800 = 1790, COUNTDOWN_EVENT_800 = 1506 };

enum { ONCE_FRAME = 51 };

// Low-byte durations.
const AnimFrame kOnceFrames[] = {{52, 6}, {53, 6}, {54, 6}, {55, 6}, {56, 6}, {57, 6}, {58, 6}, {59, 6}, {60, 6}, {61, 6},
                                 {62, 6}, {63, 6}, {64, 6}, {65, 6}, {66, 6}, {67, 6}, {68, 6}, {69, 6}, {255, 0}};
// Three rounds of six palette rows: 18 rows of 6 ticks, or 108 in all. kOnceFrames has the same 18
// rows of 6, so both tiles finish together; keep the lengths equal when changing either.
const AnimFrame kOnceRows[] = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {0, 6}, {1, 6}, {2, 6}, {3, 6},
                               {4, 6}, {5, 6}, {0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {255, 0}};

const StageEffectSpot kPads800[] = {{28, 0, 1212, 627}, {28, 0, 924, 883}, {20, 0, 700, 211}, {20, 0, 1084, 803}};

void createSpots800(Task* story) { stageCreateSpots(story, kPads800, storyCount(kPads800), 0, 1); }

// The timer takes child slot 0, the pads slots 1 to 4 and either form of the door slot 5.
const StoryRule kRules800[] = {
    {STORY_NEW, {}, {MAKE(WSTAG800_createTimer, 0)}},
    {STORY_NEW, {}, {STEP(createSpots800)}},
    {STORY_NEW, {HOLDS(0x4044, 1), HOLDS(0x4045, 0)}, {EVENT(871, 7)}},
    {STORY_NEW, {HOLDS(0x4061, 0)}, {MAKE(WSTAG800_createTilePair16, 837, 5)}},
    {STORY_ELSE, {}, {MAKE(WSTAG800_createTilePair16Done, 5)}},
};

}  // namespace

STORY_END(800, 850, {0x1C0A, 1}, {0x4061, 1})
STORY_END(800, 870, {0x4044, 1}, {0x7400, 1})
STORY_END(800, 871, {0x4045, 1}, {0x84CB, 1})

namespace {

const StoryEnd kEnds800[] = {END_ROW(800, 850), END_ROW(800, 870), END_ROW(800, 871)};

}  // namespace

STAGE_MODULE_STORY(800, kRules800, kEnds800)

Task* WSTAG800_createTimer() { return createTask(WSTAG800_updateTimer, sizeof(StageTask), (int32_t)sizeof(Task*)); }

void WSTAG800_updateTimer(Task* task, Task** children) {
    stageRunCountdown(task, children, COUNTDOWN_FILE_800, COUNTDOWN_EVENT_800);
}

Task* WSTAG800_createCommand839(int32_t id) {
    return createTaskWithId(WSTAG800_updateTileOnce, sizeof(StageTileOnce), 0, id);
}

void WSTAG800_updateTileOnce(Task* task, Task**) {
    StageTileOnce* o = reinterpret_cast<StageTileOnce*>(task);
    // Index i ties a table to a tile here, in the setup and in the stepping, so the order must not
    // change.
    const AnimFrame* tables[2] = {kOnceFrames, kOnceRows};
    if (task->state == TASK_LEAVING || task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING) {
        for (int32_t i = 0; i < 2; i++) {
            // The two tiles are objects 3 and 4 in stageLastObject's count.
            o->tiles[i].tile = stageLastObject(3 + i);
            o->tiles[i].playing = 1;
            resetAnimation(&o->tiles[i].anim, tables[i]);
        }
        task->setState(task, TASK_RUNNING);
        return;
    }
    int32_t playing = 0;
    for (int32_t i = 0; i < 2; i++) {
        StageTileAnimFlag& f = o->tiles[i];
        // A finished tile is no longer stepped, so its table cannot begin again while the other
        // tile still plays.
        const int32_t r = f.playing ? stepAnimationU8(&f.anim, tables[i], 1) : ANIM_END_FRAME;
        if (r == ANIM_END_FRAME) {
            f.playing = 0;
            stageHide(f.tile);
            continue;
        }
        playing++;
        // Tile 0 shows the stepped value as its frame, with palette row 0; tile 1 keeps frame 51
        // and uses the value as its palette row.
        if (i == 0)
            stageShowFrameClut(f.tile, r, 0);
        else
            stageShowFrameClut(f.tile, ONCE_FRAME, r);
    }
    // The task goes only once neither tile plays, and by then both have been hidden above.
    if (!playing) task->setState(task, TASK_DESTROY);
}

Task* WSTAG800_createTilePair16(int32_t id) { return stageCreateTilePair(WSTAG800_updateTilePair16, id, 1, 0); }

// Id -1 and a last argument of 1 mark the opened form; the closed one above passes its command id
// and 0.
Task* WSTAG800_createTilePair16Done() { return stageCreateTilePair(WSTAG800_updateTilePair16, -1, 1, 1); }

void WSTAG800_updateTilePair16(Task* task, Task**) {
    stageRunTilePair(reinterpret_cast<StageTilePair*>(task), &TILE_PAIR_LOOKS);
}

void WSTAG800_handleCommand837(Task* task, int32_t sub, int32_t) { stageOpenTilePair(task, sub, &TILE_PAIR_LOOKS); }
