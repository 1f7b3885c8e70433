// What the front-end screens (language selection and title mode) share: the
// pad's logical buttons, and where the key-script harness finds their menus.
#pragma once

#include <cstdint>

#include "engine/task.h"

enum FrontButton { FRONT_START = 3, FRONT_UP = 4, FRONT_DOWN = 6, FRONT_CONFIRM = 13 };

// 1 when the logical button's bit is set in the word (pressed or repeated
// word of pad 0), through the player's button map.
int32_t frontButton(uint16_t word, int32_t logical);
int32_t frontPressed(int32_t logical);
// Pressed or auto-repeated.
int32_t frontPressedOrRepeated(int32_t logical);

struct CountryMenuTask;
struct TitleMenuTask;

// The menu under the mode task `root` when it is the live mode task and the
// running overlay is the one that owns it, else null.
CountryMenuTask* frontCountryMenu(Task* root);
TitleMenuTask* frontTitleMenu(Task* root);
