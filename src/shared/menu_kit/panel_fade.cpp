// The panel fade: a panel's opening or closing ramp, with its sounds.
#include "shared/menu_kit.h"

#include "engine/sound.h"

namespace {

int32_t clampedDuration(const PanelAnim* anim) {
    if (anim->duration < 1) return 1;
    return anim->duration > PANEL_LEVEL_MAX ? PANEL_LEVEL_MAX : anim->duration;
}

}  // namespace

void menuStartFade(PanelAnim* anim, int32_t opening) {
    anim->active = 1;
    int32_t duration = clampedDuration(anim);
    if (opening) {
        SOUND.playSound(PANEL_OPEN_SOUND);
        anim->level = 0;
        anim->step = PANEL_LEVEL_MAX / duration;
    } else {
        SOUND.playSound(PANEL_CLOSE_SOUND);
        anim->level = PANEL_LEVEL_MAX;
        // A panel closes in about half the frames it opens in.
        anim->step = 2 * (-PANEL_LEVEL_MAX / duration);
    }
}

int32_t menuUpdateFade(PanelAnim* anim) {
    if (!anim->active) return 1;
    anim->level += anim->step;
    if (anim->step > 0) {
        if (anim->level > PANEL_LEVEL_MAX) {
            anim->level = PANEL_LEVEL_MAX;
            anim->active = 0;
            return 1;
        }
    } else if (anim->level < 0) {
        anim->level = 0;
        anim->active = 0;
        return 1;
    }
    return 0;
}
