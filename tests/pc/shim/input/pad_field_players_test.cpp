// The field players over a synthetic field: the route walker's arrival,
// stuck skip and quiet end, the field player's question answers and its stop
// on another field mode, and the area-battle starter's wait.
#include "pc/pad_players.h"

#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "field/encounters.h"
#include "field/field_actors.h"
#include "field/field_events.h"
#include "field/field_map.h"
#include "field/field_mode.h"
#include "pc/gfx_dump.h"
#include "pc/pad_harness.h"
#include "pc/pad_pipeline.h"
#include "pc/pad_script.h"
#include "pc/plog.h"
#include "shared/battle_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the field players one frame at a time over a made-up field and checks the button they
// hold, their counters and the lines they print. The fixture puts one actor at pixel (100, 100) in
// mode 0x0200; the tests then set the players' globals by hand, call a player through run, and
// change the position or field flags between calls. Nothing moves the actor except place, so a
// route point can be made unreachable just by leaving it where it is. The globals the fixture
// saves are put back after each test.
void noUpdate(Task*, Task**) {}
// Counts calls of the startAreaBattle replacement. It is a global because that lambda captures
// nothing and so cannot reach the fixture; the test sets it to 0 before use.
int gAreaBattles;

class FieldPlayers : public ::testing::Test {
  protected:
    GameState savedGame;
    FieldState savedField;
    FieldMap savedMap;
    FieldBattleFuncs savedBattleFuncs;
    TaskRegistry savedRegistry;
    int32_t savedAsk = 0;
    Actor* player = nullptr;

    void SetUp() override {
        savedGame = GAME;
        savedField = FIELDSTG_state;
        savedMap = FIELDSTG_map;
        savedBattleFuncs = FIELDSTG_battleFuncs;
        savedRegistry = TASK_REGISTRY;
        savedAsk = pcAskPanelReady;
        padScriptReset();
        padHarnessReset();
        padPipelineReset();
        padPlayersReset();
        TASK_REGISTRY.funcs.clear();
        // A fresh state has busy, acting and frozen at 0, so the field counts as quiet until a
        // test raises one of them.
        FIELDSTG_state = FieldState{};
        // Cell 7 at the pixel the player stands on, the walls' 0 elsewhere.
        FIELDSTG_map.getCell = [](int32_t, const Vec2* p) { return p->x == 100 && p->y == 100 ? 7 : 0; };
        player = reinterpret_cast<Actor*>(createTaskWithId(noUpdate, sizeof(Actor), 0, TASK_ID_ACTOR));
        ASSERT_NE(player, nullptr);
        place(100, 100);
        GAME.mode = 0x0200;
        padBattleFireFrame = 0;
    }
    void TearDown() override {
        plogReset();
        // Cancels a stop of the run that a test may have asked for, so that it does not carry over
        // into the next one.
        pcBootStopInMode(0, 0);
        HEAP.freeByTag(HEAP_TAG_MODE);
        padScriptReset();
        padHarnessReset();
        padPipelineReset();
        padPlayersReset();
        pcAskPanelReady = savedAsk;
        TASK_REGISTRY = savedRegistry;
        FIELDSTG_battleFuncs = savedBattleFuncs;
        FIELDSTG_map = savedMap;
        FIELDSTG_state = savedField;
        GAME = savedGame;
    }
    // The position is kept in 1/256 pixel and the tile in whole pixels, so x 100 is stored as
    // 25600 and 100. Both are set together to keep them in agreement.
    void place(int x, int y) {
        player->pos = Vec2{x * 256, y * 256};
        player->tile = Vec2{x, y};
    }
    // Advances padFrameNumber before each call, as the players time their presses and waits by
    // frames. The returned text covers all the frames of the call, so a test that needs the exact
    // frame of a line runs that frame on its own.
    std::string run(void (*player)(), int frames = 1) {
        testing::internal::CaptureStdout();
        for (int i = 0; i < frames; i++) {
            padFrameNumber++;
            player();
        }
        return testing::internal::GetCapturedStdout();
    }
};

bool has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

TEST_F(FieldPlayers, APointTwoPixelsAwayIsReachedAtOnce) {
    // The third value asks for a press on arrival; 0 means none, so the walk ends with no button
    // held. Two pixels off on both axes still counts as arrived.
    padWalkPts[0] = {102, 98, 0};
    padWalkCount = 1;
    const std::string out = run(padFieldWalkRun);
    EXPECT_TRUE(has(out, ": reached #0 (102, 98) at (100, 100), floor cell 7, facing 0\n")) << out;
    EXPECT_TRUE(has(out, ": route done\n")) << out;
    EXPECT_EQ(padWalkDone, 1);
    EXPECT_EQ(padHeldBit, 0);
}

TEST_F(FieldPlayers, APointBehindAWallIsSkippedAfter150FramesWithoutProgress) {
    padWalkPts[0] = {200, 160, 0};
    padWalkPts[1] = {100, 101, 1};
    padWalkCount = 2;
    std::string out = run(padFieldWalkRun);
    EXPECT_EQ(padHeldBit, padKeyBit("right") | padKeyBit("down"));  // dy 60 > 100 / 2 + 6
    EXPECT_TRUE(has(out, ": at (100, 100), floor cell 7, toward #0 (200, 160)\n")) << out;
    // The first call above set the best distance, so 149 more frames are one short of the limit
    // and the call after them skips the point.
    out = run(padFieldWalkRun, 149);
    EXPECT_FALSE(has(out, "skipped")) << out;
    EXPECT_EQ(padWalkIdx, 0);
    out = run(padFieldWalkRun);
    EXPECT_TRUE(has(out, ": stuck at (100, 100), floor cell 7, toward #0 (200, 160): skipped\n")) << out;
    EXPECT_EQ(padWalkIdx, 1);
    EXPECT_EQ(padHeldBit, 0);
    // The next point asks for a press: Cross through the shared timing.
    out = run(padFieldWalkRun);
    EXPECT_TRUE(has(out, ": press cross\n")) << out;
    EXPECT_EQ(padHeldBit, 0x4000);
    EXPECT_EQ(padWalkDone, 1);
    run(padFieldWalkRun, PAD_AUTO_HOLD);
    EXPECT_EQ(padHeldBit, 0);
}

TEST_F(FieldPlayers, ProgressKeepsAPointAliveAndABusyFieldWaits) {
    padWalkPts[0] = {400, 100, 0};
    padWalkCount = 1;
    // 200 frames are more than the 150 allowed without progress. The last step stands at x 299,
    // still 101 pixels short of 400, so the point is neither reached nor skipped.
    for (int i = 0; i < 200; i++) {
        place(100 + i, 100);  // one pixel a frame: a new best every third frame
        run(padFieldWalkRun);
    }
    EXPECT_EQ(padWalkIdx, 0);
    FIELDSTG_state.busy = 1;
    run(padFieldWalkRun);
    // A busy frame sets the wait to 20, and it runs down by one on each free frame after that.
    EXPECT_EQ(padWalkWait, 20);
    FIELDSTG_state.busy = 0;
    run(padFieldWalkRun, 20);
    EXPECT_EQ(padWalkWait, 0);
}

TEST_F(FieldPlayers, WalkEndStopsTheRunAfter90QuietFrames) {
    plogSetSettings(PLOG_TRACE, "stages");
    padWalkEnd = 1;
    padWalkDone = 1;
    testing::internal::CaptureStderr();
    run(padFieldWalkRun, 50);
    FIELDSTG_state.acting = 1;  // a frame that is not quiet starts the count again
    run(padFieldWalkRun);
    FIELDSTG_state.acting = 0;
    // If the acting frame had not restarted the count, 50 + 89 frames would already be past 90.
    // The single frame run afterwards is the 90th quiet one in a row.
    run(padFieldWalkRun, 89);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(padWalkEnd, 1);
    EXPECT_FALSE(has(err, "route done")) << err;
    testing::internal::CaptureStderr();
    run(padFieldWalkRun);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(padWalkEnd, 0);
    EXPECT_TRUE(has(err, "harness state (route done): money ")) << err;
}

TEST_F(FieldPlayers, AQuestionIsAnsweredNoWithDownThenTheConfirmButton) {
    padFieldAuto = 1;
    padAskPick = 2;
    pcAskPanelReady = 1;
    std::string out = run(padFieldAutoRun);
    EXPECT_TRUE(has(out, ": the question waits -> Down (answer no)\n")) << out;
    EXPECT_EQ(padHeldBit, padKeyBit("down"));
    // Down is held for PAD_AUTO_HOLD frames and followed by PAD_AUTO_REST frames of rest. Nothing
    // is printed until one frame before that span is over; the confirm press comes on the next.
    out = run(padFieldAutoRun, PAD_AUTO_HOLD + PAD_AUTO_REST - 1);
    EXPECT_EQ(out, "");
    out = run(padFieldAutoRun);
    EXPECT_TRUE(has(out, ": the question waits -> cross (answer no)\n")) << out;
    // That the press lands on the panel is tested in the running field.
    EXPECT_EQ(padAutoActions, 0);  // question presses are not counted
}

TEST_F(FieldPlayers, TheFieldPlayerStopsInAnotherFieldMode) {
    padFieldAuto = 1;
    // This frame fixes 0x0200 as the mode the player belongs to. Without it, 0x0201 would not be a
    // change of field mode.
    run(padFieldAutoRun);
    GAME.mode = 0x0600;
    run(padFieldAutoRun);
    EXPECT_EQ(padFieldAuto, 1);  // a battle is not a field mode
    GAME.mode = 0x0201;
    const std::string out = run(padFieldAutoRun);
    EXPECT_TRUE(has(out, ": off, the story reached field mode 0x201\n")) << out;
    EXPECT_EQ(padFieldAuto, 0);
}

TEST_F(FieldPlayers, AreaBattlesStartAfter240FieldFrames) {
    FieldBattles battles{};
    FIELDSTG_state.battles = &battles;
    FIELDSTG_battleFuncs.startAreaBattle = [] { gAreaBattles++; };
    gAreaBattles = 0;
    padFieldBattles = 2;
    // 239 frames are one short of the wait, so the next single frame starts the first battle and
    // leaves one of the two.
    run(padFieldBattlesRun, 239);
    EXPECT_EQ(gAreaBattles, 0);
    const std::string out = run(padFieldBattlesRun);
    EXPECT_EQ(gAreaBattles, 1);
    EXPECT_TRUE(has(out, "fieldbattles starts an area battle (1 left)\n")) << out;
    EXPECT_TRUE(has(out, "pad: fieldbattles: encounter ")) << out;
    GAME.mode = 0x0600;  // the battle, then a field again: the count restarts
    run(padFieldBattlesRun, 10);
    GAME.mode = 0x0200;
    FIELDSTG_state.frozen = 1;
    run(padFieldBattlesRun, 300);
    EXPECT_EQ(gAreaBattles, 1);
    FIELDSTG_state.frozen = 0;
    // One free frame is enough here: the 240 frames went by while the field was frozen, and frozen
    // held back only the start itself.
    run(padFieldBattlesRun);
    EXPECT_EQ(gAreaBattles, 2);
    run(padFieldBattlesRun, 500);
    EXPECT_EQ(gAreaBattles, 2);  // the count only goes down
}

}  // namespace
