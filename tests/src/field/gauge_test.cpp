// The fishing gauge run frame by frame: its rows against a python3 decode,
// the random-row supply of a stage visit, the quick and slow stops with their
// bounces, and what each cell catches.
#include "field/gauge.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "field/field_mode.h"
#include "pc/ext_tables.h"
#include "pc/shim/codec_tools.h"
#include "pc/stage_catches.h"
#include "pc/stage_data.h"

#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint16_t gGaugePressed;
std::vector<std::string>* gGaugeCalls;

class Gauge : public ::testing::Test {
  protected:
    std::vector<std::string> calls;
    uint16_t savedTable[RANDOM_TABLE_SIZE];
    int32_t savedIndex = 0, savedFrameTime = 0, savedGauges = 0;
    uint16_t (*savedPressed)(int32_t) = nullptr;
    int16_t (*savedPlay)(int32_t) = nullptr;
    Task* task = nullptr;

    void SetUp() override {
        memcpy(savedTable, RANDOM_TABLE, sizeof savedTable);
        savedIndex = RANDOM.index;
        savedFrameTime = GFX.frameTime;
        savedGauges = GAME.randomGauges;
        savedPressed = PAD.getPressed;
        savedPlay = SOUND.playSound;
        for (int i = 0; i < RANDOM_TABLE_SIZE; i++) RANDOM_TABLE[i] = (uint16_t)((i * 1237 + 11) % RANDOM_TABLE_SIZE);
        GFX.frameTime = 1;
        // No stage: a catch's event battle has no battle set to start from.
        memset(&FIELDSTG_state, 0, offsetof(FieldState, defaultStart));
        gGaugePressed = 0;
        gGaugeCalls = &calls;
        PAD.getPressed = [](int32_t pad) -> uint16_t { return pad == 0 ? gGaugePressed : 0; };
        SOUND.playSound = [](int32_t code) -> int16_t {
            char line[32];
            snprintf(line, sizeof line, "playSound 0x%X", (unsigned)code);
            gGaugeCalls->push_back(line);
            return 0;
        };
    }
    void TearDown() override {
        if (task) task->setState(task, TASK_DESTROY);
        while (task) task = hostRunTaskOnce(task);
        PAD.getPressed = savedPressed;
        SOUND.playSound = savedPlay;
        memcpy(RANDOM_TABLE, savedTable, sizeof savedTable);
        RANDOM.index = savedIndex;
        GFX.frameTime = savedFrameTime;
        GAME.randomGauges = savedGauges;
    }
    GaugeGame* gauge() { return reinterpret_cast<GaugeGame*>(task); }
    void frame() { task = hostRunTaskOnce(task); }
    // A new gauge through its start wait, its cursor at 0 moving forward.
    void start() {
        const Vec2 pos = {100, 120};
        task = FIELDSTG_createGauge(&pos);
        ASSERT_NE(nullptr, task);
        frame();
        for (int i = 0; i < 100 && task->substate == 0; i++) frame();
        ASSERT_EQ(1, task->substate);
        EXPECT_EQ(0, gauge()->cursor);
    }
    // Presses the stop button with the next draw `quick` or not; the cursor
    // after the press frame, then runs until the result step.
    int32_t stop(bool quick) {
        int32_t i = RANDOM.index;
        while (((RANDOM_TABLE[(i + 1) & 0xFFF] & 3) == 0) == quick) i = (i + 1) & 0xFFF;
        RANDOM.index = i;
        gGaugePressed = GAUGE_STOP_BUTTON;
        frame();
        gGaugePressed = 0;
        const int32_t at = gauge()->cursor;
        for (int n = 0; n < 100 && task->step != 3; n++) frame();
        return at;
    }
    bool noted(const std::string& s) { return std::find(calls.begin(), calls.end(), s) != calls.end(); }
};

TEST_F(Gauge, RowsMatchAPythonDecode) {
    std::string got;
    for (int r = 0; r < GAUGE_ROWS; r++) {
        for (int c = 0; c < GAUGE_CELLS; c++) got += (char)('0' + FIELDSTG_gaugeCell(r, c));
        got += "\n";
    }
    std::string want;
    codec_test::run("python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/field/gauge_rows.py", &want);
    EXPECT_EQ(want, got);
    EXPECT_EQ(0, FIELDSTG_gaugeCell(4, GAUGE_CELLS));  // the end position
}

TEST_F(Gauge, SixteenRandomRowsAVisitThenTheEmptyRow) {
    GAME.randomGauges = 16;
    for (int n = 1; n <= 17; n++) {
        SCOPED_TRACE(n);
        const int32_t index = RANDOM.index;
        const Vec2 pos = {0, 0};
        task = FIELDSTG_createGauge(&pos);
        frame();
        if (n <= 16) {
            EXPECT_EQ(RANDOM_TABLE[(index + 1) & 0xFFF] & 7, gauge()->row);
            EXPECT_EQ(16 - n, GAME.randomGauges);
        } else {
            EXPECT_EQ(GAUGE_EMPTY_ROW, gauge()->row);
            EXPECT_EQ(index, RANDOM.index);
        }
        task->setState(task, TASK_DESTROY);
        frame();
    }
}

TEST_F(Gauge, AQuickStopSlidesSevenAndAHalfCellsASlowOneThirtyOneAndAHalfWithBounces) {
    GAME.randomGauges = 0;
    start();
    for (int i = 0; i < 4; i++) frame();
    int32_t at = stop(true);
    EXPECT_EQ(5 * 256, at);
    EXPECT_EQ(at + 1920, gauge()->cursor);
    EXPECT_TRUE(noted("playSound 0x4001B"));
    task->setState(task, TASK_DESTROY);
    frame();
    start();
    for (int i = 0; i < 4; i++) frame();
    at = stop(false);
    EXPECT_EQ(5 * 256, at);
    EXPECT_EQ(at + 8064, gauge()->cursor);
    task->setState(task, TASK_DESTROY);
    frame();
    // From near the end a slow stop bounces and comes back most of the way.
    start();
    for (int i = 0; i < 39; i++) frame();
    at = stop(false);
    EXPECT_EQ(40 * 256, at);
    EXPECT_EQ(1, gauge()->back);
    EXPECT_GT(gauge()->cursor, GAUGE_END - 8064 + (GAUGE_END - at));
    EXPECT_LT(gauge()->cursor, at);
}

// The stage mods' default catch lists give item 11 on cell 1 and item 12 on
// cell 2: an item catch ends the game without a battle.
TEST_F(Gauge, TheCellDecidesTheCatch) {
    const int8_t before[2] = {*pcItemCountRef(11), *pcItemCountRef(12)};
    SdStage mods = {};
    for (int c = 0; c < 2; c++) {
        mods.fishDefault[c].set = 1;
        mods.fishDefault[c].n = 1;
        mods.fishDefault[c].v = static_cast<SdCatch*>(calloc(1, sizeof(SdCatch)));
        mods.fishDefault[c].v[0] = SdCatch{SD_CATCH_ITEM, 1, 0, 0, 0, 11 + c};
    }
    pcCatchesTake(&mods);
    sdStageFree(&mods);
    struct Case {
        const char* what;
        int32_t row, cursor;  // where the quick stop begins
        int item;             // 0: nothing caught
        bool sound;
    } cases[] = {
        // Row 7: cells 16-21 are 1, 22-47 are 2.
        {"first catch", 7, 16 * 256 - 1920, 11, true},
        {"second catch", 7, 30 * 256 - 1920, 12, false},
        {"empty cell", 7, 4 * 256 - 1920 + 256 * 8, 0, false},
        // Stopped exactly at the end: cell 48, past the row.
        {"the end", 4, GAUGE_END - 1920 + 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        const int8_t had[2] = {*pcItemCountRef(11), *pcItemCountRef(12)};
        GAME.randomGauges = 0;
        start();
        gauge()->row = c.row;
        gauge()->cursor = c.cursor - 256;  // the press frame still moves at full speed
        stop(true);
        if (std::string(c.what) == "the end") {
            EXPECT_EQ(GAUGE_END, gauge()->cursor);
        }
        for (int n = 0; n < 60; n++) frame();
        EXPECT_EQ(c.sound, noted("playSound 0x80045341"));
        EXPECT_EQ(TASK_RUNNING, task->state);
        frame();
        EXPECT_EQ(TASK_DESTROY, task->state);
        for (int k = 0; k < 2; k++) EXPECT_EQ(had[k] + (c.item == 11 + k), *pcItemCountRef(11 + k)) << k;
        task->setState(task, TASK_DESTROY);
        frame();
    }
    // Without mod lists the cell's own battle follows.
    pcCatchesClear();
    const int8_t held = *pcItemCountRef(11);
    start();
    gauge()->row = 7;
    gauge()->cursor = 16 * 256 - 1920 - 256;
    stop(true);
    for (int n = 0; n < 61; n++) frame();
    EXPECT_EQ(TASK_LEAVING, task->state);  // handed over to the battle
    EXPECT_EQ(held, *pcItemCountRef(11));
    task->setState(task, TASK_DESTROY);
    frame();
    *pcItemCountRef(11) = before[0];
    *pcItemCountRef(12) = before[1];
}

}  // namespace
