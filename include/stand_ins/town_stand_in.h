// Stand-in for the gym screen the key-script harness drives, until the town
// facilities exist: no gym screen.
#pragma once

#include <cstdint>

#include "engine/task.h"

// The gym screen's parts; a null part does not exist.
struct GymScreen {
    Task* screen;          // its substate picks the partner at 5
    Task* result;          // the training result task
    Task* session;         // the training task (substates 6 and 18 ask)
    Task* menu;            // the training menu (state 1 substate 10 picks)
    int32_t training, partner;
};

int townGymScreen(Task* root, GymScreen* out);
