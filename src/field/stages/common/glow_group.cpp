// The glowing groups of stages 460 and 526: glowing tiles that hold their
// place, and wanderers that roam about their home spot, turn at random every
// 32 to 47 ticks and head home once they have strayed; told to fade, each
// waits its own time, and a wanderer slows to a crawl before it fades.
#include "engine/gfx.h"
#include "engine/random.h"
#include "field/stage_tiles.h"
#include "libgte.h"

#include <cstdlib>

namespace {

// Moves and animates two kinds of tile groups from their task state: a start that looks up the
// tiles, a running state that loops the glow, and a leaving state that plays the fade once. A
// fade-out request only sets the mode and a wait, and the running state counts the wait down. When
// a fade ends, the task goes back to running with the mode gone, and from then on each update
// hides the tiles. A wanderer passes through a slowing mode between the wait and the fade; the
// tiles that hold their place go straight from one to the other.
enum {
    MODE_GONE = 0,
    MODE_ROAMING = 1,
    MODE_WAITING = 2,
    MODE_SLOWING = 3,
    FADE_RUNNING = 1,
    TURN_PERIOD = 40,
    STRAY = 30,
    SLOW_STEP = 4,
    CRAWL = 16,
};

// Both drive the palette row.
const AnimFrame kWanderGlow[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {4, 4}, {3, 4}, {2, 4}, {1, 4}, {255, 0}};
// Rows 0 to 5 pass at the pace of the glow, and the darker end, rows 6 to 10, holds each row twice
// as long.
const AnimFrame kWanderFade[] = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4},  {5, 4},
                                 {6, 8}, {7, 8}, {8, 8}, {9, 8}, {10, 8}, {255, 999}};

// An animation result means a sprite frame for some looks and a palette row for others; the flag
// tells which, and the other value is then fixed (row 0, or the given frame).
void showLook(StageTile* t, int32_t fixedFrame, int32_t result, int32_t drivesFrame) {
    if (drivesFrame)
        stageShowFrameClut(t, result, 0);
    else
        stageShowFrameClut(t, fixedFrame, result);
}

// A full turn is 4096, and the mask leaves 256 directions 16 apart: a random 300 gives 4800, which
// is cut to 704.
int32_t randomAngle() { return (RANDOM.next() * 16) & 0xFF0; }

// Home is taken as a direction from stageGetAngle, where 0 points to -x and 64 to +y. The movement
// adds the sine to x and the cosine to y, so its angle 0 points to +y; taking off 64 lines the two
// up, and 16 scales 256 steps to 4096.
void turn(StageWanderBody* w) {
    if (isFarFromHome(w, STRAY))
        w->angle = (int16_t)(((stageGetAngle(w->homeX - w->posX, w->homeY - w->posY) - 64) * 16) & 0xFFF);
    else
        w->angle = (int16_t)randomAngle();
    // Taking off the period, not clearing the timer, keeps the overshoot. With a frame time of 1
    // the timer turns at 41 and drops to 1, the random part makes it -6 to 9, and the next turn
    // comes 47 to 32 ticks later.
    w->timer = (int16_t)(w->timer - w->period);
    w->timer = (int16_t)(w->timer + (RANDOM.next() & 15) - 7);
}

// The tiles of one wanderer lie on the same spot and differ only in their picture, so one position
// serves the whole array; a tile that wasn't found is skipped.
void placeWanderer(const StageWanderBody* w, StageTileAnim* tiles, int32_t count, int32_t clutRow) {
    for (int32_t i = 0; i < count; i++) {
        StageTile* t = tiles[i].tile;
        if (!t) continue;
        stageShowClut(t, clutRow);
        t->x = w->posX;
        t->y = w->posY;
    }
}

void startWanderer(Task* task, StageWanderBody* w, StageTileAnim* tiles, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        // The start value puts wanderers out of step with each other, in the glow here and in the
        // turn timer below. It must be the index of a row in kWanderGlow; the first row's duration
        // fits since the glow rows share it.
        tiles[i].anim.index = (int16_t)w->start;
        tiles[i].anim.timer = kWanderGlow[0].duration;
        tiles[i].tile = stageLastObject(w->tileAnim + 9 * i);
    }
    w->mode = MODE_ROAMING;
    const StageTile* home = tiles[0].tile;
    w->homeX = home ? home->x : 0;
    w->homeY = home ? home->y : 0;
    // x and y count 256ths of a pixel so that slow speeds add up between updates: home 100 is held
    // as 25600, and posX is the whole part.
    w->x = w->homeX * 256;
    w->y = w->homeY * 256;
    w->posX = (int16_t)w->homeX;
    w->posY = (int16_t)w->homeY;
    w->period = TURN_PERIOD;
    w->timer = (int16_t)w->start;
    w->speed = STAGE_WANDER_SPEEDS[w->speedIndex < WANDER_SPEEDS ? w->speedIndex : 0];
    w->angle = (int16_t)randomAngle();
    task->setState(task, TASK_RUNNING);
}

void roam(Task* task, StageWanderBody* w, StageTileAnim* tiles, int32_t count) {
    if (w->mode != MODE_GONE) {
        stageMoveWanderer(w);
        int32_t row = 0;
        // The tiles' animations start alike and step together, so the row of the last one can
        // stand for the group.
        for (int32_t i = 0; i < count; i++) row = stepLoopingAnimation(&tiles[i].anim, kWanderGlow);
        placeWanderer(w, tiles, count, row);
    } else {
        for (int32_t i = 0; i < count; i++) stageHide(tiles[i].tile);
    }
    // Slowing is tested before the wait, so the update that ends the wait doesn't brake yet. From
    // speed 96 it takes 20 updates in steps of 4 to reach 16, from 64 it takes 12.
    if (w->mode == MODE_SLOWING) {
        w->speed = (int16_t)(w->speed - SLOW_STEP);
        if (w->speed <= CRAWL) task->setState(task, TASK_LEAVING);
    } else if (w->mode == MODE_WAITING && --w->wait == 0) {
        w->mode = MODE_SLOWING;
    }
}

// The wanderer keeps drifting at its last speed while it fades. The substate makes sure the
// animations are reset once, on the first update of the fade.
void fade(Task* task, StageWanderBody* w, StageTileAnim* tiles, int32_t count) {
    if (task->substate != FADE_RUNNING) {
        for (int32_t i = 0; i < count; i++) resetAnimation(&tiles[i].anim, kWanderFade);
        task->setSubstate(task, FADE_RUNNING);
    }
    stageMoveWanderer(w);
    for (int32_t i = 0; i < count; i++) {
        const int32_t r = stepAnimationOnce(&tiles[i].anim, kWanderFade);
        if (r == ANIM_END_FRAME) {
            stageHide(tiles[i].tile);
            w->mode = MODE_GONE;
            task->setState(task, TASK_RUNNING);
        } else if (r == ANIM_BLANK_FRAME) {
            stageHide(tiles[i].tile);
        } else {
            placeWanderer(w, &tiles[i], 1, r);
        }
    }
}

}  // namespace

// Tangents of 0 to 45 degrees in steps of a 256th of a turn, scaled to about 65535. They must
// rise, as the search looks for the pair that encloses a ratio.
const uint16_t STAGE_ANGLE_TANGENTS[ANGLE_TANGENTS] = {
    0,     1608,  3219,  4834,  6454,  8082,  9631,  11371, 13035, 14791, 16415, 18135,
    19879, 21649, 23448, 25279, 27145, 29049, 30995, 32987, 34997, 37125, 39280, 41499,
    43789, 46154, 48604, 51144, 53783, 56530, 59397, 62394, 65534, 65535,
};
const int16_t STAGE_WANDER_SPEEDS[WANDER_SPEEDS] = {96, 80, 72, 64};

// Returns a direction in 256ths of a turn: the quarter first, then the step within it from the
// ratio of the shorter side to the longer. For dx 100 and dy 50 the quarter is 64, the ratio 32767
// falls between entries 18 and 19, and the result is 64 + 64 - 18 = 110.
int32_t stageGetAngle(int32_t dx, int32_t dy) {
    int32_t q;
    if (dx <= 0 && dy >= 0)
        q = 0;
    else if (dx > 0 && dy >= 0)
        q = 64;
    else if (dx < 0 && dy < 0)
        q = 192;
    else
        q = 128;
    const int64_t a = std::llabs(dx), b = std::llabs(dy);
    // Equal sides are the exact diagonal; this also catches 0, 0, which would divide by zero
    // below.
    if (a == b) return q + 32;
    const int64_t e = (a < b ? a : b) * 65535 / (a < b ? b : a);
    for (int32_t i = 0; i <= 32; i++) {
        if (STAGE_ANGLE_TANGENTS[i] > e || e > STAGE_ANGLE_TANGENTS[i + 1]) continue;
        const bool steep = b > a;
        // Quarters 0 and 128 begin on the x axis, 64 and 192 on the y axis, so the step counts up
        // from the start of the quarter or back from its end.
        if (q == 0 || q == 128) return steep ? q + 64 - i : q + i;
        return steep ? q + i : q + 64 - i;
    }
    return 255;
}

// The distance is the sum of both offsets, not the straight line: 20 across and 11 down make 31,
// which is far for a limit of 30.
int32_t isFarFromHome(const StageWanderBody* w, int32_t dist) {
    return std::abs(w->posX - w->homeX) + std::abs(w->posY - w->homeY) > dist;
}

// The turn comes before the step, so a new angle counts at once. The timer runs on frame time, but
// the step is a fixed amount per call: at speed 96 it is 96/256 of a pixel along the angle.
void stageMoveWanderer(StageWanderBody* w) {
    w->timer = (int16_t)(w->timer + GFX.funcs.getFrameTime());
    if (w->timer > w->period) turn(w);
    w->x += w->speed * rsin(w->angle) / 4096;
    w->y += w->speed * rcos(w->angle) / 4096;
    w->posX = (int16_t)(w->x >> 8);
    w->posY = (int16_t)(w->y >> 8);
}

void stageRunWanderer(Task* task, StageWanderBody* w, StageTileAnim* tiles, int32_t count) {
    switch (task->state) {
        case TASK_RUNNING: roam(task, w, tiles, count); break;
        case TASK_LEAVING: fade(task, w, tiles, count); break;
        case TASK_DESTROY: break;
        default: startWanderer(task, w, tiles, count); break;
    }
}

// Call it once the wanderer has started, since startWanderer sets the mode back to roaming. The
// wait counts updates and must be at least 1, because roam tests for exactly 0 after taking one
// off.
void stageFadeOutWanderer(Task* task, int32_t wait) {
    if (!task) return;
    StageWanderBody& w = reinterpret_cast<StageWanderer*>(task)->body;
    w.mode = MODE_WAITING;
    w.wait = wait;
}

// Here a wait of 0 or 1 both start the fade on the next running update, as the countdown tests for
// less than 1.
void stageFadeOutTiles(Task* task, int16_t wait) {
    if (!task) return;
    StageTileDuo* d = reinterpret_cast<StageTileDuo*>(task);
    d->mode = MODE_WAITING;
    d->wait = wait;
}

void stageRunGlowTiles(StageTileDuo* d, const uint8_t* ids, const GlowLook* looks, int32_t count) {
    Task* task = &d->task;
    if (task->state == TASK_DESTROY) return;
    if (task->state != TASK_RUNNING && task->state != TASK_LEAVING) {
        for (int32_t i = 0; i < count; i++) {
            // A look without a glow animation is a still tile and shows its glow frame; a fade
            // animation is needed for every look.
            if (looks[i].glow) resetAnimation(&d->tiles[i].anim, looks[i].glow);
            d->tiles[i].tile = stageLastObject(ids[i]);
        }
        d->mode = MODE_ROAMING;
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state == TASK_RUNNING) {
        for (int32_t i = 0; i < count; i++) {
            StageTileAnim& a = d->tiles[i];
            if (d->mode == MODE_GONE)
                stageHide(a.tile);
            else if (looks[i].glow)
                showLook(a.tile, looks[i].glowFrame, stepLoopingAnimation(&a.anim, looks[i].glow), looks[i].glowDrivesFrame);
            else
                stageShowFrame(a.tile, looks[i].glowFrame);
        }
        if (d->mode == MODE_WAITING && --d->wait < 1) task->setState(task, TASK_LEAVING);
        return;
    }
    if (task->substate != FADE_RUNNING) {
        for (int32_t i = 0; i < count; i++) resetAnimation(&d->tiles[i].anim, looks[i].fade);
        task->setSubstate(task, FADE_RUNNING);
    }
    for (int32_t i = 0; i < count; i++) {
        StageTileAnim& a = d->tiles[i];
        const int32_t r = stepAnimationOnce(&a.anim, looks[i].fade);
        // The first tile to finish ends the fade for the group: the next update finds the mode
        // gone and hides the others too, so a longer fade is cut to the shortest.
        if (r == ANIM_END_FRAME) {
            stageHide(a.tile);
            d->mode = MODE_GONE;
            task->setState(task, TASK_RUNNING);
        } else if (r == ANIM_BLANK_FRAME) {
            stageHide(a.tile);
        } else {
            showLook(a.tile, looks[i].fadeFrame, r, looks[i].fadeDrivesFrame);
        }
    }
}
