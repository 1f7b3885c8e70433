// The stages' one frame-table stepper: every kind the stages use (looping,
// played once, holding its last frame, low-byte durations) is this stepper
// with its options.
#include "engine/gfx.h"
#include "field/stage_anim.h"

namespace {

// Steps a frame table by the ticks of the current frame and returns the frame to show, or
// ANIM_END_FRAME once a played-once table is over. The state is a row index and the ticks left on
// that row, so resetAnimation must load it before the first step. The named steppers only choose
// the end behaviour and duration width for stepAnim.
int16_t durationOf(const AnimFrame& row, AnimWidth width) {
    return width == ANIM_DURATION_LOW_BYTE ? (int16_t)(row.duration & 0xFF) : row.duration;
}

// Adds to the timer instead of setting it, so overshoot carries over: 2 ticks left minus 5 gives
// -3, and a row of 6 then leaves 3.
void addRow(AnimState* a, const AnimFrame* frames, AnimWidth width) {
    a->timer = (int16_t)(a->timer + durationOf(frames[a->index], width));
}

// Moves on one row; true when a once-played table has reached its end row.
bool advance(AnimState* a, const AnimFrame* frames, AnimEnd end, AnimWidth width) {
    a->index++;
    addRow(a, frames, width);
    if (frames[a->index].frame != ANIM_END_FRAME) return false;
    if (end == ANIM_LOOP) {
        a->index = 0;
        addRow(a, frames, width);
        return false;
    }
    // Holding steps back to the last real row and gives it its duration again.
    if (end == ANIM_HOLD && a->index > 0) {
        a->index--;
        addRow(a, frames, width);
        return false;
    }
    return true;
}

}  // namespace

void resetAnimation(AnimState* anim, const AnimFrame* frames) {
    anim->index = 0;
    anim->timer = frames[0].duration;
}

int32_t stepAnim(AnimState* anim, const AnimFrame* frames, AnimEnd end, AnimWidth width) {
    int32_t ticks = GFX.funcs.getFrameTime();
    if (ticks > ANIM_MAX_TICKS) ticks = ANIM_MAX_TICKS;
    if (frames[anim->index].frame == ANIM_END_FRAME) {
        // A finished table stays finished, however long it is still stepped.
        if (anim->timer > 0) anim->timer = (int16_t)(anim->timer - ticks);
        return ANIM_END_FRAME;
    }
    anim->timer = (int16_t)(anim->timer - ticks);
    if (anim->timer > 0) return frames[anim->index].frame;
    if (advance(anim, frames, end, width)) return ANIM_END_FRAME;
    // Chosen before catching up, so a long frame still shows the row just entered; the row reached
    // below, or the end, is reported on the next call.
    const int32_t shown = frames[anim->index].frame;
    // The row limit ends the loop even when the durations never lift the timer above 0.
    for (int32_t n = 0; anim->timer <= 0 && n < ANIM_CATCH_UP_ROWS; n++)
        if (advance(anim, frames, end, width)) break;
    return shown;
}

int32_t stepLoopingAnimation(AnimState* anim, const AnimFrame* frames) {
    return stepAnim(anim, frames, ANIM_LOOP, ANIM_DURATION_16);
}

int32_t stepAnimation(AnimState* anim, const AnimFrame* frames, int32_t once) {
    return stepAnim(anim, frames, once ? ANIM_ONCE : ANIM_LOOP, ANIM_DURATION_16);
}

int32_t stepAnimationOnce(AnimState* anim, const AnimFrame* frames) {
    return stepAnim(anim, frames, ANIM_ONCE, ANIM_DURATION_16);
}

int32_t stepHeldAnimation(AnimState* anim, const AnimFrame* frames) {
    return stepAnim(anim, frames, ANIM_HOLD, ANIM_DURATION_16);
}

int32_t stepAnimationU8(AnimState* anim, const AnimFrame* frames, int32_t once) {
    return stepAnim(anim, frames, once ? ANIM_ONCE : ANIM_LOOP, ANIM_DURATION_LOW_BYTE);
}

// The end row must lie within count rows, and a loop also needs a positive duration before it. A
// table of just {255, 0} passes for ANIM_ONCE but not for ANIM_LOOP.
int32_t animTableValid(const AnimFrame* frames, int32_t count, AnimEnd end) {
    if (!frames) return 0;
    bool timed = false;
    for (int32_t i = 0; i < count; i++) {
        if (frames[i].frame == ANIM_END_FRAME) return end != ANIM_LOOP || timed ? 1 : 0;
        timed |= frames[i].duration > 0;
    }
    return 0;
}
