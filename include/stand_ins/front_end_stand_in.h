// Stand-in for the player-name screen the key-script harness drives, until
// it exists: no screen.
#pragma once

#include <cstdint>

#include "engine/task.h"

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

// Answers the screen found under the mode's root task, or 0.
int frontPlayerNameScreen(Task* root, PlayerNameScreen* out);
