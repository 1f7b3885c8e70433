// The per-frame stage timing probe over a scripted field: the first frame's
// line, mode and task lines, the first playable frame with the classic
// banner, the end of the run at level 2 and the exit probe at level 3.
#include "pc/stage_timing.h"

#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/setup.h"
#include "engine/game_state.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "field/field_mode.h"
#include "pc/plog.h"
#include "pc/speedup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

void bannerUpdate(Task*, Task**) {}

const char* const kProbeVars[] = {"QZK_STAGE_TIMING", "QZK_EXIT_COUNT", "QZK_EXIT_SETTLE", "QZK_LOG",
                                  "QZK_LOG_CHANNELS"};

class StageProbe : public ::testing::Test {
  protected:
    GameState savedGame;
    FieldState savedField;
    TaskRegistry savedRegistry;
    StageSlot slots[3] = {};
    Task* field = nullptr;
    Task* banner = nullptr;
    int frame = 0;

    void SetUp() override {
        savedGame = GAME;
        savedField = FIELDSTG_state;
        savedRegistry = TASK_REGISTRY;
        for (const char* v : kProbeVars) unsetenv(v);
        stageTimingReset();
        stageProbeReset();
        plogReset();
        // The banner here is the game's own: the probe waits for it to go.
        stageBannerSetMode(1);
        slots[0].type = 5;  // not a door
        slots[1].type = 1, slots[1].arg = 0x0231, slots[1].x = 10, slots[1].y = 20, slots[1].dir = 2;
        slots[1].place = 5, slots[1].placeArg = 6;
        FIELDSTG_state.slots = slots;
    }
    void TearDown() override {
        for (const char* v : kProbeVars) unsetenv(v);
        stageTimingReset();
        stageProbeReset();
        plogReset();
        stageBannerSetMode(0);
        HEAP.freeByTag(HEAP_TAG_MODE);
        TASK_REGISTRY = savedRegistry;
        FIELDSTG_state = savedField;
        GAME = savedGame;
    }

    // A new stage: its mode, a frozen field and the banner.
    void enterStage(int mode) {
        GAME.mode = mode;
        TASK_REGISTRY.funcs.clear();
        field = FIELDSTG_createField();
        field->state = TASK_RUNNING;
        banner = createTaskWithId(bannerUpdate, sizeof(AreaBanner), 0, TASK_ID_BANNER);
        banner->state = TASK_RUNNING;
        FIELDSTG_state.frozen = 1;
    }
    int run(std::string* log, int frames = 1) {
        int end = 0;
        testing::internal::CaptureStderr();
        for (int i = 0; i < frames && !end; i++) end = stageTimingFrame(++frame);
        *log += testing::internal::GetCapturedStderr();
        return end;
    }
    // Banner shown, field released, banner gone: the classic banner's way.
    int becomePlayable(std::string* log) {
        if (run(log)) return 1;
        FIELDSTG_state.frozen = 0;
        if (run(log)) return -1;  // the classic banner still shows
        TASK_REGISTRY.funcs.remove(banner);
        banner->state = TASK_DESTROY;
        return run(log);
    }
};

bool probeHas(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

TEST_F(StageProbe, LevelTwoEndsAtTheFirstPlayableFrame) {
    setenv("QZK_STAGE_TIMING", "2", 1);
    stageTimingBoot();
    enterStage(0x0200);
    std::string log;
    EXPECT_EQ(becomePlayable(&log), 1);
    EXPECT_TRUE(probeHas(log, "ms after the process started\n")) << log;
    EXPECT_TRUE(probeHas(log, "] t=0.0 f=")) << log;
    EXPECT_TRUE(probeHas(log, " mode 0x200 (next 0x")) << log;
    EXPECT_TRUE(probeHas(log, " field state=1 substate=0 step=0\n")) << log;
    EXPECT_TRUE(probeHas(log, " banner state=1 substate=0 step=0\n")) << log;
    EXPECT_TRUE(probeHas(log, " frozen=1\n")) << log;
    EXPECT_TRUE(probeHas(log, " frozen=0\n")) << log;
    EXPECT_TRUE(probeHas(log, " banner gone\n")) << log;
    EXPECT_TRUE(probeHas(log, " playable\n")) << log;
    // A skipped frame is logged.
    log.clear();
    frame += 4;
    run(&log);
    EXPECT_TRUE(probeHas(log, " frame step 5\n")) << log;
    EXPECT_FALSE(probeHas(log, "playable")) << log;  // logged once a stage
}

TEST_F(StageProbe, LevelThreeLeavesTwoStagesByTheirFirstDoorAndEndsOnTheThird) {
    setenv("QZK_STAGE_TIMING", "3", 1);
    setenv("QZK_EXIT_COUNT", "2", 1);
    std::string log;
    for (int stage = 0; stage < 2; stage++) {
        SCOPED_TRACE(stage);
        enterStage(0x0200 + stage);
        EXPECT_EQ(becomePlayable(&log), 0);
        EXPECT_EQ(run(&log, 28), 0);
        EXPECT_EQ(field->state, TASK_RUNNING);  // 29 playable frames: not yet
        log.clear();
        EXPECT_EQ(run(&log), 0);
        EXPECT_TRUE(probeHas(log, "exit probe: door to mode 0x231\n")) << log;
        EXPECT_EQ(field->state, TASK_LEAVING);
        EXPECT_EQ(reinterpret_cast<FieldTask*>(field)->nextMode, 0x0231);
        EXPECT_EQ(FIELDSTG_state.defaultStart.x, 10 * 256);
        EXPECT_EQ(FIELDSTG_state.defaultStart.y, 20 * 256);
        EXPECT_EQ(FIELDSTG_state.defaultStartDir, 2);
        EXPECT_EQ(GAME.place, 5);
        EXPECT_EQ(GAME.placeArg, 6);
        field->state = TASK_RUNNING;
        log.clear();
        EXPECT_EQ(run(&log, 60), 0);
        EXPECT_FALSE(probeHas(log, "exit probe")) << log;  // once a stage
    }
    enterStage(0x0232);
    EXPECT_EQ(becomePlayable(&log), 1);
}

TEST_F(StageProbe, AStageWithoutADoorIsLoggedAndLeftAlone) {
    setenv("QZK_STAGE_TIMING", "3", 1);
    setenv("QZK_EXIT_SETTLE", "5x", 1);
    slots[1].type = 0;
    enterStage(0x0200);
    std::string log;
    becomePlayable(&log);
    log.clear();
    EXPECT_EQ(run(&log, 4), 0);
    EXPECT_TRUE(probeHas(log, "exit probe: this stage has no exit slot\n")) << log;
    EXPECT_EQ(field->state, TASK_RUNNING);
}

TEST_F(StageProbe, ExitSettingsAndOff) {
    const struct {
        const char *count, *settle;
        int n, frames;
    } cases[] = {{nullptr, nullptr, 1, 30}, {"3", "12", 3, 12}, {"0", "0", 1, 30}, {"x", "abc", 1, 30}, {"92", "7z", 9, 7}};
    for (const auto& c : cases) {
        unsetenv("QZK_EXIT_COUNT");
        unsetenv("QZK_EXIT_SETTLE");
        if (c.count) setenv("QZK_EXIT_COUNT", c.count, 1);
        if (c.settle) setenv("QZK_EXIT_SETTLE", c.settle, 1);
        EXPECT_EQ(exitCount(), c.n);
        EXPECT_EQ(exitProbeSettle(), c.frames);
    }
    enterStage(0x0200);  // timing off: nothing logged, nothing ended
    std::string log;
    EXPECT_EQ(becomePlayable(&log), 0);
    EXPECT_EQ(log, "");
}

// The watched routines, in the battle and report modes only: the live tasks
// running each and the first one's state (the step only for the battle menu
// and camera), one line on each change.
TEST_F(StageProbe, WatchedRoutinesLogTheirTasksInBattleModesOnly) {
    setenv("QZK_STAGE_TIMING", "1", 1);
    GAME.mode = 0x0200;
    TASK_REGISTRY.funcs.clear();
    Task* menu = createTask(WFIGHTMN_updateMenu, sizeof(Task), 0);
    Task* turn = createTask(FIGHTSTG_updatePlayerTurn, sizeof(Task), 0);
    ASSERT_TRUE(menu && turn);
    menu->state = turn->state = TASK_RUNNING;
    menu->substate = 2, menu->step = 7;
    turn->substate = 1, turn->step = 5;
    std::string log;
    run(&log);
    EXPECT_FALSE(probeHas(log, "battle menu n=")) << log;
    GAME.mode = 0x0600;
    run(&log);
    EXPECT_TRUE(probeHas(log, " battle menu n=1 state=1 substate=2 step=7\n")) << log;
    EXPECT_TRUE(probeHas(log, " player turn n=1 state=1 substate=1 step=0\n")) << log;
    EXPECT_TRUE(probeHas(log, " report n=0 state=-1 substate=-1 step=-1\n")) << log;
    std::string again;
    run(&again);
    EXPECT_FALSE(probeHas(again, " n=")) << again;  // nothing changed: nothing logged
    turn->state = TASK_DESTROY;
    run(&again);
    EXPECT_TRUE(probeHas(again, " player turn n=0 state=-1 substate=-1 step=-1\n")) << again;
    EXPECT_FALSE(probeHas(again, "battle menu n=")) << again;
}

}  // namespace
