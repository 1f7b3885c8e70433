// The fishing gauge: after a start wait the cursor sweeps the row; the stop
// button brakes it quickly, or one time in four slowly; after a second on the
// result the cell decides: a stage mod's catch, else one of two event battles,
// or nothing.
#include "field/gauge.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "field/encounters.h"
#include "field/field_mode.h"
#include "pc/stage_catches.h"

namespace {

const int32_t STOP_SOUND = (int32_t)0x4001Bu;
const int32_t CATCH_SOUND = (int32_t)0x80045341u;

enum {
    QUICK_BRAKE = 16,
    SLOW_BRAKE = 4,
    FULL_SPEED = 256,
    RESULT_FRAMES = 60,
    FIRST_CATCH_BATTLE = 4,
    SECOND_CATCH_BATTLE = 7,
    GAUGE_X = 24,
    GAUGE_Y = 192,
};

enum { STEP_RUN, STEP_QUICK, STEP_SLOW, STEP_RESULT };

GaugeGame* gaugeOf(Task* t) { return reinterpret_cast<GaugeGame*>(t); }

// Braking runs before the cursor moves in the same update. From 256, the quick brake takes 16
// updates and the cursor coasts 240 + 224 + ... + 0 = 1920, or 7.5 cells; the slow one takes 64
// updates and coasts 8064, or 31.5 cells. An end of the row may turn it on the way.
void brake(Task* t, GaugeGame* g, int32_t by) {
    g->speed -= by;
    if (g->speed <= 0) {
        g->speed = 0;
        t->setStep(t, STEP_RESULT);
    }
}

// A catch goes to the stage mods first; without one, the stage's battle.
void land(Task* t, int32_t cell) {
    // An answer of 2 ends the gauge at once with no battle. 0 means no mod took the catch and a
    // battle starts, number 4 for cell 1 and 7 for cell 2. Other answers skip the battle but still
    // leave through TASK_LEAVING.
    const int32_t answer = pcFishingCatch(cell);
    if (answer == 2) {
        t->setState(t, TASK_DESTROY);
        return;
    }
    if (answer == 0) FIELDSTG_battleFuncs.startEventBattle(cell == 1 ? FIRST_CATCH_BATTLE : SECOND_CATCH_BATTLE);
    t->setState(t, TASK_LEAVING);
}

void result(Task* t, GaugeGame* g) {
    // The speed is 0 by now, so the cursor rests and the cell comes out the same on each update of
    // the wait.
    const int32_t cell = FIELDSTG_gaugeCell(g->row, g->cursor / 256);
    if (t->counter < RESULT_FRAMES) {
        // The counter is 0 only on the first update of the result, so the sound plays once; it is
        // kept for cell 1.
        if (t->counter == 0 && cell == 1) SOUND.playSound(CATCH_SOUND);
        t->counter += GFX.funcs.getFrameTime();
        return;
    }
    if (cell == 1 || cell == 2)
        land(t, cell);
    else
        t->setState(t, TASK_DESTROY);
}

void play(Task* t, GaugeGame* g) {
    switch (t->step) {
        case STEP_RUN:
            if (!(PAD.getPressed(0) & GAUGE_STOP_BUTTON)) break;
            t->setStep(t, (RANDOM.next() & 3) == 0 ? STEP_SLOW : STEP_QUICK);
            SOUND.playSound(STOP_SOUND);
            break;
        case STEP_QUICK: brake(t, g, QUICK_BRAKE); break;
        case STEP_SLOW: brake(t, g, SLOW_BRAKE); break;
        case STEP_RESULT: result(t, g); break;
    }
    // result() may just have ended the game, in which case nothing more is moved or drawn.
    if (t->state != TASK_RUNNING) return;
    moveGaugeCursor(g);
    drawGauge(g);
}

}  // namespace

const uint8_t FIELDSTG_gaugeRows[GAUGE_ROWS][GAUGE_ROW_BYTES] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xAA, 0x95, 0xAA, 0x0A, 0x00},
    {0xAA, 0x15, 0x00, 0x95, 0xAA, 0x15, 0x00, 0x15, 0x00, 0x54, 0xAA, 0x56},
    {0xAA, 0x56, 0xAA, 0xAA, 0xAA, 0x02, 0x00, 0x00, 0x00, 0x00, 0xA8, 0xAA},
    {0x80, 0xAA, 0x2A, 0x00, 0xA8, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x00, 0x54},
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x5A, 0xA9, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},
    {0xAA, 0x0A, 0x00, 0x00, 0x00, 0x00, 0xA8, 0xAA, 0xAA, 0xAA, 0xAA, 0x56},
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x2A, 0x00, 0xA8, 0xAA},
    {0x00, 0x00, 0x00, 0x00, 0x55, 0xA5, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

int32_t FIELDSTG_gaugeCell(int32_t row, int32_t cell) {
    if (row < 0 || row >= GAUGE_ROWS || cell < 0 || cell >= GAUGE_CELLS) return 0;
    // Four cells share a byte, two bits each, lowest bits first: cell 34 is in byte 8 at bits 4
    // and 5. Cells outside the row read as 0, which result() treats as no catch.
    return (FIELDSTG_gaugeRows[row][cell / 4] >> ((cell % 4) * 2)) & 3;
}

Task* FIELDSTG_createGauge(const Vec2* pos) {
    GaugeGame* g = gaugeOf(createTask(FIELDSTG_runGauge, sizeof(GaugeGame), 0));
    if (g) g->pos = *pos;
    return g ? &g->task : nullptr;
}

void FIELDSTG_runGauge(Task* task, Task** children) {
    GaugeGame* g = gaugeOf(task);
    switch (task->state) {
        case TASK_FIRST:
            // Each random gauge uses up one of the 16 that FIELDSTG_updateRoot grants on entering
            // a different field mode; after that, gauges get the empty row. The mask picks from
            // rows 0 to 7.
            if (GAME.randomGauges > 0) {
                g->row = RANDOM.next() & 7;
                GAME.randomGauges--;
            } else {
                g->row = GAUGE_EMPTY_ROW;
            }
            g->speed = FULL_SPEED;
            task->setState(task, TASK_RUNNING);
            return;
        case TASK_RUNNING:
            if (task->substate == 0) {
                // During the start wait step is a timer in frame time. play() then reads the same
                // field as STEP_RUN and so on, so setSubstate has to bring it back to 0.
                task->step += GFX.funcs.getFrameTime();
                if (task->step > GAUGE_START_WAIT) task->setSubstate(task, 1);
                return;
            }
            play(task, g);
            return;
        default: return;
    }
}

// Cursor and speed are in 256ths of a cell, so full speed is one cell per update, whatever the
// frame time. Passing an end puts the cursor exactly on it and turns it round.
void moveGaugeCursor(GaugeGame* g) {
    if (!g->back) {
        g->cursor += g->speed;
        if (g->cursor > GAUGE_END - 1) {
            g->cursor = GAUGE_END;
            g->back = 1;
        }
    } else {
        g->cursor -= g->speed;
        if (g->cursor <= 0) {
            g->cursor = 0;
            g->back = 0;
        }
    }
}

void drawGauge(GaugeGame* g) {
    Layer* layer = GFX.funcs.getLayer(FIELD_LAYER_MAP);
    if (!layer) return;
    static SpriteDrawer icon, gauge;
    static bool ready = false;
    // The two drawers are static and shared by all gauges, so they are set up only on the first
    // draw.
    if (!ready) initSpriteDrawer(&icon), initSpriteDrawer(&gauge);
    ready = true;
    if (const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(FIELD_COMMON_FILE, 0))) {
        icon.bind(&icon);
        SPRITE_DRAWER->setLayer(layer, 4);
        SPRITE_DRAWER->setTexture(512, 256);
        SPRITE_DRAWER->setFollowScroll(1);
        // Four frames of 12 time units each: at time 130, 130 % 48 is 34 and 34 / 12 is 2, giving
        // frame 98. The icon follows the map's scroll, while the bar below stays fixed on the
        // screen.
        SPRITE_DRAWER->draw(sheet, 96 + GFX.funcs.getTime() % 48 / 12, g->pos.x, g->pos.y);
    }
    if (const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(FIELD_COMMON_FILE, 1))) {
        gauge.bind(&gauge);
        SPRITE_DRAWER->setLayer(layer, 0);
        SPRITE_DRAWER->setTexture(576, 256);
        SPRITE_DRAWER->setFollowScroll(0);
        // One cell is one pixel here, so the drawn cursor matches the cell that result() looks up.
        // The row's picture is chosen by the same row number.
        SPRITE_DRAWER->draw(sheet, 61, GAUGE_X + g->cursor / 256, GAUGE_Y);
        SPRITE_DRAWER->draw(sheet, 62 + g->row, GAUGE_X, GAUGE_Y);
        SPRITE_DRAWER->draw(sheet, 60, GAUGE_X, GAUGE_Y);
    }
}
