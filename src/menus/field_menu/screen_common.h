// What the field menu's screens share: the logical buttons they read (bit
// numbers of the game's button map), the height of a list row, their panels'
// fades run by the status screen's functions, values capped for showing, a
// text window's palette and a list cursor's step from the pad.
#pragma once

#include <cstdint>

#include "engine/text_window.h"
#include "menus/field_menu.h"

enum {
    BUTTON_UP = 4,
    BUTTON_RIGHT = 5,
    BUTTON_DOWN = 6,
    BUTTON_LEFT = 7,
    BUTTON_CONFIRM = 13,
    BUTTON_CANCEL = 14,
    ROW_STEP = 14,
};

inline int32_t updateFade(PanelAnim* fade) { return STSTATUS_data.funcs.updateFade(fade); }
inline void startFade(PanelAnim* fade, int32_t opening) { STSTATUS_data.funcs.startFade(fade, opening); }

inline int32_t capped(int32_t v) { return v > FMENU_VALUE_CAP ? FMENU_VALUE_CAP : v; }

// A window task's palette; an empty slot is left alone.
inline void setPalette(Task* window, int32_t palette) {
    if (TextWindow* w = (TextWindow*)window) w->setPalette(w, (uint8_t)palette);
}

// -1 up, 1 down, 0 neither, counting held repeats.
inline int32_t padStep() {
    if (STSTATUS_pressedOrRepeated(BUTTON_UP)) return -1;
    if (STSTATUS_pressedOrRepeated(BUTTON_DOWN)) return 1;
    return 0;
}
