// Stand-in for the stage scripts: the records of a stage's wanderer task that
// the task runner touches, until the stage code exists.
#pragma once

#include <cstdint>

#include "engine/task.h"
#include "field/stage_anim.h"

struct StageWanderer {
    Task head;
    int16_t mode;
    uint8_t tileAnim;
    uint8_t speedIndex;
    int32_t start;
    int32_t wait;
    int32_t homeX;
    int32_t homeY;
    int32_t x;
    int32_t y;
    int16_t posX;
    int16_t posY;
    int16_t timer;
    int16_t period;
    int16_t speed;
    int16_t angle;
    StageTileAnim tile;
};

void WSTAG460_updateWanderer(Task* task, Task** children);
