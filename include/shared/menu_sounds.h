// The packed sound codes the menus share: the short move and confirm of the
// panels, pages and battle menus, the cursor and answer of the lists and
// questions, the one cancel they all play, and the tick of a number or bar
// counting up.
#pragma once

#include <cstdint>

enum : int32_t {
    MENU_SOUND_MOVE = 0x4001B,
    MENU_SOUND_CONFIRM = 0x4001C,
    MENU_SOUND_CANCEL = (int32_t)0x800450BD,
    MENU_SOUND_CURSOR = (int32_t)0x8004513E,
    MENU_SOUND_ANSWER = (int32_t)0x8004503C,
    MENU_SOUND_TICK = (int32_t)0x800452C6,
};
