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
#include "src/battle/normal_battle/normal_battle_env.h"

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
        WFIGHTTS_motionCursors = WFIGHTTS_effectCursors = BattleTestCursors{};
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
    // The list task a page holds open, or null.
    static BattleTestList* list(BattleTest* b, int32_t page) {
        return (BattleTestList*)b->task.children[BENCH_FIGHTERS + page - 1];
    }
    // From the play page to list page `page`: circle opens the last page,
    // L1 turns forward.
    void openPage(BattleTest* b, int32_t page) {
        press(SDL_SCANCODE_V);
        while (b->task.substate != page && b->task.substate != 0) press(SDL_SCANCODE_LSHIFT);
        frames(1);
    }
    // On the fighter list: down `rows` times in the first column, then circle.
    void pickFighter(BattleTest* b, int32_t rows) {
        openPage(b, 1);
        press(SDL_SCANCODE_RIGHT);
        for (int i = 0; i < rows; i++) press(SDL_SCANCODE_DOWN);
        press(SDL_SCANCODE_V);
        frames(2);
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
    EXPECT_EQ(GFX.disp[0].disp.x, from);  // the picture itself moves
    frames(3);
    EXPECT_EQ(WFIGHTTS_displayX, from - 30);
    EXPECT_EQ(GFX.disp[0].disp.x, from - 30);
    EXPECT_EQ(GFX.disp[0].disp.y, 0);
    qzktest::key(SDL_SCANCODE_LEFT, false);
    qzktest::key(SDL_SCANCODE_RCTRL, false);
    frames(1);  // the pad reads the release
    const int32_t kept = WFIGHTTS_displayX;
    frames(2);
    EXPECT_EQ(WFIGHTTS_displayX, kept);  // kept for the next shift while the picture is back at 0
    EXPECT_EQ(GFX.disp[0].disp.x, 0);
    EXPECT_EQ(GFX.disp[0].disp.y, 0);
}

TEST_F(BenchMainLoop, AnArgumentAboveSixStartsWithoutFighters) {
    ASSERT_NE(start(9), nullptr);
    EXPECT_EQ(fighter(SIDE_PLAYER), 0);
    EXPECT_EQ(fighter(SIDE_ENEMY), 0);
}

// A scripts file of 19 scripts that each end at once: the effect list reads
// the first 19 words of the archive's offset table.
std::vector<uint8_t> scriptsFile() {
    return qzktest::archive({qzktest::archive(std::vector<std::vector<uint8_t>>(19, {0xFF, 0}))});
}

TEST_F(BenchMainLoop, EffectCursorsStayWithTheirCreatureAndNoneIsNotPicked) {
    // Fixture creatures 100 and 101 keep their scripts in files 1002 and 1003.
    served->files[1002] = served->files[1003] = scriptsFile();
    BattleTest* b = start(3);
    ASSERT_NE(b, nullptr);
    // Creature 366 is not in the fixture's fighters file: its only effect
    // is "none", which circle does not pick.
    openPage(b, 5);
    ASSERT_EQ(b->task.substate, 5);
    ASSERT_NE(list(b, 5), nullptr);
    EXPECT_EQ(list(b, 5)->count[0], 1);
    EXPECT_EQ(list(b, 5)->values[0][0], 0);
    press(SDL_SCANCODE_V);
    frames(2);
    EXPECT_EQ(b->task.substate, 5);
    EXPECT_NE(list(b, 5), nullptr);
    EXPECT_EQ(b->task.children[BENCH_TASK], nullptr);  // nothing played
    press(SDL_SCANCODE_LSHIFT);  // on to the fighter list
    ASSERT_EQ(b->task.substate, 1);
    press(SDL_SCANCODE_RIGHT);
    press(SDL_SCANCODE_V);  // entry 0: creature 100
    frames(2);
    ASSERT_EQ(fighter(SIDE_PLAYER), 100);

    // Its 19 effects; the cursor moved and kept over a cancel.
    openPage(b, 5);
    ASSERT_NE(list(b, 5), nullptr);
    EXPECT_EQ(list(b, 5)->count[0], 19);
    EXPECT_EQ(list(b, 5)->shown[0], BENCH_ROWS);
    press(SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 3; i++) press(SDL_SCANCODE_DOWN);
    EXPECT_EQ(WFIGHTTS_effectCursors.cursor[0], 3);
    press(SDL_SCANCODE_C);
    frames(2);
    EXPECT_EQ(b->task.substate, 0);
    openPage(b, 5);
    EXPECT_EQ(WFIGHTTS_effectCursors.cursor[0], 3);
    // Picked: the script of effect 3 plays for the partner's side, then the play page.
    press(SDL_SCANCODE_V);
    EXPECT_EQ(b->effect, 3);
    EXPECT_EQ(b->side, 0);
    frames(10);
    EXPECT_EQ(b->task.substate, 0);
    EXPECT_EQ(WFIGHTTS_effectCursors.cursor[0], 3);

    // Another creature on the partner's side: its list starts at the top.
    pickFighter(b, 1);
    ASSERT_EQ(fighter(SIDE_PLAYER), 101);
    openPage(b, 5);
    ASSERT_NE(list(b, 5), nullptr);
    EXPECT_EQ(WFIGHTTS_effectCursors.cursor[0], 0);
    EXPECT_EQ(WFIGHTTS_effectCursors.fighter[0], 101);
}

// Fighters files that end early or lie: the fighter list holds only the
// positions the file's entry list has, and an entry whose record lies past
// the file cannot be picked.
TEST_F(BenchMainLoop, TheFighterListIsBoundedByTheFile) {
    // 20 entries that run to the file's end without an ending entry:
    // positions 0-11 partners (index = position), 12-19 enemies. The partner
    // records start at byte 16, so records 0-9 lie inside the 2048 bytes and
    // 10 and 11 past them; the enemy records lie far out.
    std::vector<uint8_t> lying(2048, 0);
    const int32_t head[4] = {(int32_t)0x80010000, 2048 - 4 * 20, 16, 0x7FFFFF00};
    memcpy(lying.data(), head, sizeof head);
    for (int32_t k = 0; k < 20; k++) {
        const FighterEntry e{(int16_t)(300 + k), (uint8_t)k, (uint8_t)(k < 12 ? 1 : 60)};
        memcpy(lying.data() + head[1] + 4 * k, &e, 4);
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int32_t partners, enemies;
        int32_t picked;  // the creature the first column's last pickable row gives, 0: none
    } cases[] = {
        {"empty", {}, 0, 0, 0},
        {"header only", std::vector<uint8_t>(lying.begin(), lying.begin() + 16), 0, 0, 0},
        {"lying", lying, 12, 0, 309},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        served->files[FIGHTERS_FILE] = c.file;
        // A fresh main loop for each file: the last case's bench and mode memory go.
        if (ROOT_TASK) TASK_REGISTRY.funcs.kill(ROOT_TASK);
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        startMainLoop();
        BattleTest* b = start(3);
        ASSERT_NE(b, nullptr);
        openPage(b, 1);
        BattleTestList* l = list(b, 1);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->count[0], c.partners);
        EXPECT_EQ(l->count[1], c.enemies);
        // Fast to the end of the first column: the cursor stops on its last row.
        press(SDL_SCANCODE_RIGHT);
        qzktest::key(SDL_SCANCODE_X, true);
        for (int i = 0; i < 5; i++) press(SDL_SCANCODE_DOWN);
        qzktest::key(SDL_SCANCODE_X, false);
        frames(1);
        EXPECT_EQ(WFIGHTTS_fighterCursors[0] + WFIGHTTS_fighterScrolls[0], c.partners ? c.partners - 1 : 0);
        // The last rows' records lie past the file: circle keeps the list open.
        press(SDL_SCANCODE_V);
        frames(2);
        EXPECT_EQ(b->task.substate, 1);
        if (c.picked) {
            press(SDL_SCANCODE_UP);
            press(SDL_SCANCODE_UP);
            press(SDL_SCANCODE_V);
            frames(2);
            EXPECT_EQ(b->task.substate, 0);
            EXPECT_EQ(fighter(SIDE_PLAYER), c.picked);
        } else {
            press(SDL_SCANCODE_C);
            frames(2);
            EXPECT_EQ(b->task.substate, 0);
            EXPECT_EQ(fighter(SIDE_PLAYER), 366);  // the scene as it was
        }
        WFIGHTTS_fighterCursors[0] = WFIGHTTS_fighterScrolls[0] = 0;
    }
}

}  // namespace
