// Port actions of stage mods and the frame poll that carries out their
// request: money bounds, a warp to a stage without a mode and to a new stage
// (named by its name), sounds and encounter rows outside their tables, the
// battle's label; and the developer preset of mod variables with its
// saturating numbers.
#include "pc/stage_mod_boot.h"

#include "engine/game_state.h"
#include "fixtures/env_scope.h"
#include "pc/mod_stages.h"
#include "pc/mod_vars.h"
#include "pc/plog.h"
#include "pc/stage_mod_ops.h"
#include "pc/stage_mods.h"
#include "shared/battle_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

class StageActions : public ::testing::Test {
  protected:
    GameState savedGame = GAME;
    BattleSetup savedSetup = BATTLE_SETUP;
    void SetUp() override { plogSetSettings(PLOG_TRACE, "stages"); }
    void TearDown() override {
        plogSetSettings(0, "");
        smTakeRequest(nullptr);
        smOpsReset();
        pcExtVarsReset();
        GAME = savedGame;
        BATTLE_SETUP = savedSetup;
    }
    std::string run(int kind, int32_t a0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0) {
        const int32_t a[4] = {a0, a1, a2, a3};
        testing::internal::CaptureStderr();
        pcActRun(kind, a);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(StageActions, PortActionsTable) {
    struct Case {
        int kind;
        int32_t a0, money, progress;
        const char* line;
    } const cases[] = {
        {SM_ACT_GIVE_MONEY, 5000, 9999999, 3, "[stages] action give-money 5000: money is now 9999999\n"},
        {SM_ACT_TAKE_MONEY, 50, 0, 3, "[stages] action take-money 50: money is now 0\n"},
        {SM_ACT_GIVE_MONEY, 0, 20, 3, "[stages] action give-money 0: money is now 20\n"},
        {SM_ACT_SET_PROGRESS, 42, 20, 42, "[stages] action set-progress 42: progress is now 42\n"},
        {SM_ACT_SOUND, 12, 20, 3, ""},
    };
    for (const Case& c : cases) {
        GAME.money = c.kind == SM_ACT_GIVE_MONEY && c.a0 == 5000 ? 9999000 : 20;
        GAME.progress = 3;
        EXPECT_EQ(c.line, run(c.kind, c.a0)) << c.kind;
        EXPECT_EQ(c.money, GAME.money) << c.kind;
        EXPECT_EQ(c.progress, GAME.progress) << c.kind;
        EXPECT_EQ(0, smTakeRequest(nullptr));
    }
}

TEST_F(StageActions, RequestsOfWarpsBattlesAndEvents) {
    // Stage 4444 is in no setup row: the warp has no mode and posts nothing.
    EXPECT_EQ("[stages] action warp to stage 4444 (mode 0) at (1, 2) dir 3\n", run(SM_ACT_WARP, 4444, 1, 2, 3));
    EXPECT_EQ(0, smTakeRequest(nullptr));
    EXPECT_EQ(0, pcStageWarpMode(4444));
    EXPECT_EQ(0, pcStageWarpMode(0xF000));  // no new stage is registered
    // A new stage is named by its name, as the modder wrote it.
    msReset();
    ASSERT_TRUE(msRegister("m:pier", nullptr, 0));
    msSeal();
    SmHost host = {};
    host.stageName = msKeyOfNumber;
    smLoad(&host);
    EXPECT_EQ("[stages] action warp to stage m:pier (mode 768) at (1, 2) dir 3\n", run(SM_ACT_WARP, 0xF000, 1, 2, 3));
    smUnload();
    msReset();
    SmRequest warp = {};
    ASSERT_EQ(1, smTakeRequest(&warp));
    EXPECT_EQ(0x300, warp.mode);
    // Encounter row 0 is no row.
    EXPECT_EQ("[stages] action start-battle: encounter 0, fight stage 1, music 2\n", run(SM_ACT_BATTLE, 0, 1, 2));
    EXPECT_EQ(0, smTakeRequest(nullptr));
    EXPECT_EQ(0, pcEncounterOk(0));
    run(SM_ACT_BATTLE, 26, 7, 9);
    smEventId("m:show");
    // The later request replaces the battle's.
    EXPECT_EQ("[stages] action run-event 30000 m:show\n", run(SM_ACT_EVENT, 30000));
    SmRequest r = {};
    ASSERT_EQ(1, smTakeRequest(&r));
    EXPECT_EQ(SM_REQ_EVENT, r.kind);
    EXPECT_EQ(30000, r.mode);
}

TEST_F(StageActions, TheBattlePollNamesItsBattleByRow) {
    run(SM_ACT_BATTLE, 26, 7, 9);
    testing::internal::CaptureStderr();
    pcStageWarpPoll();
    pcStageWarpPoll();  // taken: nothing more
    EXPECT_EQ("[stages] starting the field battle 26 (fight stage 7, music 9)\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(7, BATTLE_SETUP.stage);
    EXPECT_EQ(9, BATTLE_SETUP.music);
    testing::internal::CaptureStderr();
    pcFieldBattleEnd(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, pcExtVarGet("qzk:battle-won/1a"));
}

TEST_F(StageActions, ModVariablePresets) {
    struct Case {
        const char* value;
        std::vector<std::pair<std::string, int32_t>> vars;
    } const cases[] = {
        {"a:b=5,c:d=-3,e:f", {{"a:b", 5}, {"c:d", -3}, {"e:f", 0}}},
        {"=7,g:h=8x9", {{"g:h", 8}}},
        {"m:big=99999999999,m:low=-99999999999", {{"m:big", INT_MAX}, {"m:low", INT_MIN}}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        pcModVarsApply(c.value);
        const std::string log = testing::internal::GetCapturedStderr();
        for (const auto& v : c.vars) {
            EXPECT_EQ(v.second, pcExtVarGet(v.first.c_str())) << c.value;
            EXPECT_NE(std::string::npos, log.find("QZK_MODVAR: " + v.first + " = " + std::to_string(v.second)));
        }
        pcExtVarsReset();
    }
    // A name of 121 characters is cut to 120 and set to 0.
    const std::string name = "m:" + std::string(118, 'b');
    testing::internal::CaptureStderr();
    pcModVarsApply((name + "c=4").c_str());
    EXPECT_EQ("[stages] QZK_MODVAR: " + name + " = 0\n", testing::internal::GetCapturedStderr());
}

TEST_F(StageActions, ThePresetActsOncePerRun) {
    qzktest::EnvScope env("QZK_MODVAR", "m:once=3");
    // Earlier tests of this process may have started a patched stage.
    pcModVarsPresetRearm();
    testing::internal::CaptureStderr();
    pcModVarsPreset();
    EXPECT_EQ(3, pcExtVarGet("m:once"));
    pcExtVarsReset();
    pcModVarsPreset();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, pcExtVarGet("m:once"));
}

TEST_F(StageActions, TheResolverKnowsItemsCardsAndSpecialsOnly) {
    EXPECT_EQ(-1, pcStageEnvResolve(nullptr, "tech", "m:x"));
    EXPECT_EQ(-1, pcStageEnvResolve(nullptr, "item", nullptr));
}

}  // namespace
