// Frame tables of the stages: the one stepper that walks an animation through
// its table (looping, played once or holding its last frame, with 16-bit or
// low-byte durations), the records that carry an animation beside a map
// object, and the tile-animation task that cycles the frames of a stage's
// animated map objects.
#pragma once

#include <cstdint>

#include "engine/anim.h"
#include "engine/task.h"
#include "field/field_actors.h"

enum {
    ANIM_END_FRAME = 255,   // a row with this frame ends a table
    ANIM_BLANK_FRAME = 300, // shows nothing for its duration
    ANIM_MAX_TICKS = 4,     // a long frame never moves an animation further
    // Rows a single step may catch up over; valid tables never need more than
    // a few, and a table of zero durations must not hold the frame.
    ANIM_CATCH_UP_ROWS = 256,
    TILE_ANIM_IDS = 4,
};

// What a stepper does when it reaches the end row.
enum AnimEnd {
    ANIM_LOOP,  // back to the first row
    ANIM_ONCE,  // stays on the end row and answers 255
    ANIM_HOLD,  // steps back to the last real row, which stays another period
};

// How wide a row's duration is read.
enum AnimWidth {
    ANIM_DURATION_16,
    ANIM_DURATION_LOW_BYTE,  // a duration of 256 counts as 0
};

// An animation beside the map object it drives, and its kin with a flag or a
// sequence number.
struct StageTileAnim {
    StageTile* tile;
    AnimState anim;
};
struct StageTileAnimFlag {
    StageTile* tile;
    int32_t playing;
    AnimState anim;
};
struct StageTileSeq {
    int16_t seq;
    int16_t setFrame;
    StageTile* tile;
    AnimState anim;
};
struct StageTileSeq8 {
    int16_t seq;
    uint8_t sound;
    uint8_t setFrame;
    StageTile* tile;
    AnimState anim;
};

// Back to the first row with its full duration.
void resetAnimation(AnimState* anim, const AnimFrame* frames);
// One frame's step: takes the frame clock's ticks (at most 4) off the timer;
// when the row has run out, moves on one row (and catches up over rows the
// ticks passed) and answers the frame of the row reached by that first move,
// or 255 when a once-played table has ended. A finished once-played table
// keeps answering 255. The catch-up is bounded, so a table without any
// positive duration costs a bounded number of rows per step.
int32_t stepAnim(AnimState* anim, const AnimFrame* frames, AnimEnd end, AnimWidth width);

// The named kinds the stages use.
int32_t stepLoopingAnimation(AnimState* anim, const AnimFrame* frames);
int32_t stepAnimation(AnimState* anim, const AnimFrame* frames, int32_t once);
int32_t stepAnimationOnce(AnimState* anim, const AnimFrame* frames);
int32_t stepHeldAnimation(AnimState* anim, const AnimFrame* frames);
// Low-byte durations, played once when `once` is not 0, else looping.
int32_t stepAnimationU8(AnimState* anim, const AnimFrame* frames, int32_t once);

// A table that comes from data: 1 when it has an end row within `count`
// rows and, when it loops, a row of positive duration before it; else 0.
int32_t animTableValid(const AnimFrame* frames, int32_t count, AnimEnd end);

// The tile-animation task of a stage: animation k (1-4) gives its frame to
// every map object whose anim is k.
struct TileAnimSet {
    int32_t stage;
    int32_t count;  // animations used, 1-4
    int32_t stepOnce;  // 1: each animation steps once a frame; 0: once per tile that names it
    const AnimFrame* tables[TILE_ANIM_IDS];
};

struct StageTileAnims {
    Task task;
    AnimState anims[TILE_ANIM_IDS];
    const TileAnimSet* set;
};

extern const TileAnimSet TILE_ANIM_SETS[];
// The stage's set, or null when the stage animates no tiles.
const TileAnimSet* tileAnimSetFor(int32_t stage);
// The task for the stage (its story task keeps it in a child slot), or null
// when the stage has no tile animations.
Task* createTileAnims(int32_t stage);
void updateTileAnims(Task* task, Task** children);
