// Stand-in for the front-end screens the key-script harness drives, until
// they exist: no country-select menu or title menu.
#pragma once

#include <cstdint>

#include "engine/task.h"

struct CountryMenuTask {
    int32_t state, substate, selection;
};
struct TitleMenuTask {
    int32_t state, substate, selection, choice;
};
// Each answers the screen found under the mode's root task, or null.
CountryMenuTask* frontCountryMenu(Task* root);
TitleMenuTask* frontTitleMenu(Task* root);
// Tests hand in screens (null for none).
void frontEndStandInSet(CountryMenuTask* menu, TitleMenuTask* title);
