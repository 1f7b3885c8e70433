// The fishing gauge: a cursor sweeps along a row of 48 cells; the player
// stops it, it slides to a halt quickly or, by chance, slowly, and the cell
// it stops on decides the catch. Each stage visit has sixteen random rows;
// after them every row is the empty one.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/task.h"

// The task's step is the start wait and then the play step; its counter times
// the result.
struct GaugeGame {
    Task task;
    Vec2 pos;        // the bobbing icon, pixels on the field
    int32_t row;     // 0-8
    int32_t cursor;  // 0 to 12288, 256 a cell
    int32_t speed;   // cursor units per update
    int32_t back;    // 1 while moving towards 0
};

enum {
    GAUGE_ROWS = 9,
    GAUGE_ROW_BYTES = 12,
    GAUGE_CELLS = 48,
    GAUGE_END = GAUGE_CELLS * 256,
    GAUGE_EMPTY_ROW = 8,
    GAUGE_START_WAIT = 90,
    GAUGE_STOP_BUTTON = 0x2000,
};

extern const uint8_t FIELDSTG_gaugeRows[GAUGE_ROWS][GAUGE_ROW_BYTES];

// The value (0-3) of cell c of a row; cells past the row are 0.
int32_t FIELDSTG_gaugeCell(int32_t row, int32_t cell);
Task* FIELDSTG_createGauge(const Vec2* pos);
void FIELDSTG_runGauge(Task* task, Task** children);
void moveGaugeCursor(GaugeGame* gauge);
void drawGauge(GaugeGame* gauge);
