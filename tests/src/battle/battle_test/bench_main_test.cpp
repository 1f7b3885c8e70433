// The battle test bench in the program's own main loop: mode 0x0600 with an
// argument, driven by keys (default bindings: V circle, C cross, left shift
// L1, right shift R1, right control R2, space select, the arrows the pad's).
#include <SDL.h>
#include <gtest/gtest.h>

#include "battle/battle_mode/model.h"
#include "battle/battle_test/battle_test.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/system.h"
#include "fixtures/sdl_keys.h"
#include "shared/battle_records.h"
#include "src/battle/battle_mode/main_loop_env.h"

namespace {

class BenchMainLoop : public qzktest::BattleMainLoop {
  protected:
    void SetUp() override {
        BattleMainLoop::SetUp();
        startMainLoop();
        qzktest::serveMenuFiles(served);
    }
    void TearDown() override {
        WFIGHTTS_fighterCursors[0] = WFIGHTTS_fighterCursors[1] = 0;
        WFIGHTTS_fighterScrolls[0] = WFIGHTTS_fighterScrolls[1] = 0;
        WFIGHTTS_fighterSide = WFIGHTTS_speedMode = WFIGHTTS_displayX = WFIGHTTS_displayY = 0;
        BattleMainLoop::TearDown();
    }
    static BattleTest* find(Task* t) {
        if (!t) return nullptr;
        if (t->update == WFIGHTTS_battleTest) return (BattleTest*)t;
        for (int32_t k = 0; k < t->childCount; k++)
            if (BattleTest* b = find(t->children[k])) return b;
        return nullptr;
    }
    BattleTest* start(int32_t arg) {
        pcGameMainFrame();
        GAME.funcs.requestMode(0x0600, arg);
        for (int i = 0; i < 600; i++) {
            pcGameMainFrame();
            BattleTest* b = find(ROOT_TASK);
            if (b && b->task.state == TASK_RUNNING) return b;
        }
        return nullptr;
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) pcGameMainFrame();
    }
    int32_t fighter(int32_t id) {
        Models* m = battleModels();
        return m ? m->getFighter(m, id) : -1;
    }
};

TEST_F(BenchMainLoop, ArgumentThreePutsItsPairOnTheBench) {
    BattleTest* b = start(3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(fighter(SIDE_PLAYER), 366);
    EXPECT_EQ(fighter(SIDE_ENEMY), 436);
    EXPECT_EQ(BATTLE_SETUP.music, 0x60080000);
    EXPECT_EQ(b->page, 1);
}

TEST_F(BenchMainLoop, ListsCancelKeepTheirCursorsAndPickAFighter) {
    BattleTest* b = start(3);
    ASSERT_NE(b, nullptr);
    press(SDL_SCANCODE_V);  // the fighter list
    EXPECT_EQ(b->task.substate, 1);
    press(SDL_SCANCODE_DOWN);
    press(SDL_SCANCODE_DOWN);
    EXPECT_EQ(WFIGHTTS_fighterCursors[0], 2);
    press(SDL_SCANCODE_C);  // cancel: the scene stays
    frames(2);
    EXPECT_EQ(b->task.substate, 0);
    EXPECT_EQ(fighter(SIDE_PLAYER), 366);
    press(SDL_SCANCODE_V);
    EXPECT_EQ(WFIGHTTS_fighterCursors[0], 2);  // kept
    press(SDL_SCANCODE_LSHIFT);  // L1: on to the camera list
    EXPECT_EQ(b->task.substate, 2);
    press(SDL_SCANCODE_RSHIFT);  // R1: back to the fighters
    EXPECT_EQ(b->task.substate, 1);
    press(SDL_SCANCODE_V);  // entry 2 of the fixture fighters: creature 102
    frames(2);
    EXPECT_EQ(b->task.substate, 0);
    EXPECT_EQ(fighter(SIDE_PLAYER), 102);
}

TEST_F(BenchMainLoop, SelectCyclesTheSpeedAndR2MovesTheDisplay) {
    ASSERT_NE(start(3), nullptr);
    press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(WFIGHTTS_speedMode, 1);
    EXPECT_EQ(FIGHTSTG_battle.speed.mode, 1);
    for (int i = 0; i < 3; i++) press(SDL_SCANCODE_SPACE);
    EXPECT_EQ(FIGHTSTG_battle.speed.mode, 0);
    qzktest::key(SDL_SCANCODE_RCTRL, true);
    qzktest::key(SDL_SCANCODE_LEFT, true);
    frames(1);  // the pad reads the keys
    const int32_t from = WFIGHTTS_displayX;
    frames(3);
    EXPECT_EQ(WFIGHTTS_displayX, from - 30);
    qzktest::key(SDL_SCANCODE_LEFT, false);
    qzktest::key(SDL_SCANCODE_RCTRL, false);
    frames(1);  // the pad reads the release
    const int32_t kept = WFIGHTTS_displayX;
    frames(2);
    EXPECT_EQ(WFIGHTTS_displayX, kept);  // kept for the next shift while the picture is back at 0
}

TEST_F(BenchMainLoop, AnArgumentAboveSixStartsWithoutFighters) {
    ASSERT_NE(start(9), nullptr);
    EXPECT_EQ(fighter(SIDE_PLAYER), 0);
    EXPECT_EQ(fighter(SIDE_ENEMY), 0);
}

}  // namespace
