// The menu lerp: a whole value moved linearly to a target over some frames.
#include "shared/menu_kit.h"

#include <cstdint>

#include "engine/sound.h"

namespace {

// The lerp keeps 8.8 fixed point in 32 bits and steps once past its target;
// ends are held where even that step cannot wrap.
constexpr int32_t LERP_LIMIT = INT32_MAX / 1024;

int32_t inLerpRange(int32_t v) { return v > LERP_LIMIT ? LERP_LIMIT : v < -LERP_LIMIT ? -LERP_LIMIT : v; }

}  // namespace

void menuStartLerp(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames) {
    from = inLerpRange(from);
    to = inLerpRange(to);
    if (from == to) return;
    int64_t distance = to > from ? (int64_t)to - from : (int64_t)from - to;
    // Too many frames would give a step of 0 and a lerp that never ends.
    int64_t most = distance * 256;
    if (frames < 1) frames = 1;
    if (frames > most) frames = (int32_t)(most > INT32_MAX ? INT32_MAX : most);
    lerp->duration = frames;
    lerp->fixed = from * 256;
    lerp->value = from;
    lerp->target = to;
    lerp->active = 1;
    lerp->step = (int32_t)(((int64_t)to - from) * 256 / frames);
}

void menuStartLerpWithSound(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames) {
    if (from == to) return;
    SOUND.playSound(PANEL_OPEN_SOUND);
    menuStartLerp(lerp, from, to, frames);
}

int32_t menuUpdateLerp(MenuLerp* lerp) {
    if (!lerp->active) return 1;
    lerp->fixed += lerp->step;
    lerp->value = lerp->fixed >> 8;
    bool past = lerp->step > 0 ? lerp->value > lerp->target : lerp->value < lerp->target;
    if (!past) return 0;
    lerp->value = lerp->target;
    lerp->active = 0;
    return 1;
}
