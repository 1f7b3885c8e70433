// Stand-in for the front-end screens the key-script harness drives, until
// they exist: no country-select menu, title menu or player-name screen.
#pragma once

#include <cstdint>

#include "engine/task.h"

struct CountryMenuTask {
    int32_t state, substate, selection;
};
struct TitleMenuTask {
    int32_t state, substate, selection, choice;
};
struct NameEntry {
    int32_t substate, column, row, active;
};
struct PartnerChoice {
    int32_t substate, choice;
};
struct NameConfirm {
    int32_t substate, cursor;
};
// The player-name screen's parts; a null part does not exist.
struct PlayerNameScreen {
    Task* welcome;
    NameEntry* entry;
    PartnerChoice* partners;
    NameConfirm* confirm;
};

// Each answers the screen found under the mode's root task, or null.
CountryMenuTask* frontCountryMenu(Task* root);
TitleMenuTask* frontTitleMenu(Task* root);
int frontPlayerNameScreen(Task* root, PlayerNameScreen* out);
// Tests hand in screens (null for none).
void frontEndStandInSet(CountryMenuTask* menu, TitleMenuTask* title);
void frontEndStandInSetName(const PlayerNameScreen* screen);
