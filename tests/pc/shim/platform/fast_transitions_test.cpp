// The fast door closing: extra steps only when the game stepped, bounded as
// the closing's own limits, and none at a door factor of 1; the battle
// entry's extra spiral steps and its wait cut once; the battle results'
// panels and fade shortened once each.
#include "pc/fast_transitions.h"

#include "battle/report.h"
#include "engine/fade.h"
#include "engine/heap.h"
#include "engine/task.h"
#include "field/encounters.h"
#include "field/field_mode.h"

#include <gtest/gtest.h>

namespace {

class FastDoor : public ::testing::Test {
  protected:
    FieldTask f{};
    void SetUp() override {
        fastTransitionsReset();
        f.task.state = TASK_LEAVING;
        f.task.substate = 1;
        f.width = 150, f.height = 100, f.fade = 0;
    }
    void TearDown() override { fastTransitionsReset(); }
};

TEST_F(FastDoor, FactorOneLeavesTheClosingAlone) {
    for (int i = 0; i < 5; i++) {
        fastDoorFrame(&f, 1);
        f.width -= 10;  // the game's own step
    }
    EXPECT_EQ(f.width, 100);
    EXPECT_EQ(f.height, 100);
    EXPECT_EQ(f.fade, 0);
}

TEST_F(FastDoor, ExtraStepsOnlyWhenTheGameSteppedAndWithinBounds) {
    fastDoorFrame(&f, 3);
    EXPECT_EQ(f.width, 130);
    EXPECT_EQ(f.height, 86);
    EXPECT_EQ(f.fade, 2048);
    fastDoorFrame(&f, 3);  // the game did not step: nothing
    EXPECT_EQ(f.width, 130);
    f.width = 15, f.fade = 0x7F00;
    fastDoorFrame(&f, 3);
    EXPECT_EQ(f.width, 1);
    EXPECT_EQ(f.fade, 0x8000);
    // Opening again: the width grows to 160 at most.
    f.task.substate = 2;
    f.width = 155;
    fastDoorFrame(&f, 3);
    EXPECT_EQ(f.width, 160);
    // A closed door (width 0) is left alone.
    f.task.substate = 1;
    f.width = 0, f.height = 5;
    fastDoorFrame(&f, 3);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.height, 5);
}

class FastEntry : public ::testing::Test {
  protected:
    FieldTask f{};
    void SetUp() override {
        fastTransitionsReset();
        GFX.frameTime = 1;
        f.task.state = TASK_LEAVING;
        f.task.substate = 1;
        f.task.setStep = [](Task* t, int32_t v) { t->step = v; };
        for (int r = 0; r < TRANSITION_ROWS; r++)
            for (int c = 0; c < TRANSITION_COLUMNS; c++) FIELDSTG_tiles[r][c] = Vec2{64 * c, 40 * r};
        FIELDSTG_tileMove = 0;
    }
    void TearDown() override { fastTransitionsReset(); }
};

TEST_F(FastEntry, ExtraStepsOnlyAfterTheGamesOwnAndTheWaitCutOnce) {
    // Move 0 takes the top right tile from x 256 to 192: two steps of 40.
    FIELDSTG_moveTransitionTile();
    fastBattleEntryFrame(&f, 3, 4);
    EXPECT_EQ(TILE_GONE, FIELDSTG_tiles[0][4].x);
    EXPECT_EQ(1, FIELDSTG_tileMove);
    EXPECT_EQ(192 - 40, FIELDSTG_tiles[0][3].x);  // one step into move 1
    fastBattleEntryFrame(&f, 3, 4);               // the game did not step: nothing
    EXPECT_EQ(192 - 40, FIELDSTG_tiles[0][3].x);
    EXPECT_EQ(1, FIELDSTG_tileMove);
    // One tile a frame is the game's own pace.
    FIELDSTG_moveTransitionTile();
    fastBattleEntryFrame(&f, 1, 4);
    EXPECT_EQ(2, FIELDSTG_tileMove);
    // The spiral done: the step raised to 12 once, never lowered.
    FIELDSTG_tileMove = TRANSITION_MOVES;
    f.task.step = 1;
    fastBattleEntryFrame(&f, 3, 4);
    EXPECT_EQ(12, f.task.step);
    f.task.step = 5;
    fastBattleEntryFrame(&f, 3, 4);
    EXPECT_EQ(5, f.task.step);
    // Another substate forgets the spiral: the next one is cut again.
    f.task.substate = 2;
    fastBattleEntryFrame(&f, 3, 4);
    f.task.substate = 1;
    f.task.step = 14;
    fastBattleEntryFrame(&f, 3, 4);
    EXPECT_EQ(14, f.task.step);
    f.task.step = 3;
    f.task.substate = 2;
    fastBattleEntryFrame(&f, 3, 4);
    f.task.substate = 1;
    fastBattleEntryFrame(&f, 3, 4);
    EXPECT_EQ(12, f.task.step);
}

}  // namespace

namespace {

class FastResults : public ::testing::Test {
  protected:
    void TearDown() override {
        HEAP.freeByTag(HEAP_TAG_MODE);
        fastTransitionsReset();
    }
};

TEST_F(FastResults, PanelsShortenedOnceAReportAndTheFadeOnceAFade) {
    auto* r = reinterpret_cast<FightReport*>(
        createTask(STFGTREP_updateReport, sizeof(FightReport), REPORT_CHILDREN * (int)sizeof(Task*)));
    ASSERT_NE(r, nullptr);
    r->task.state = TASK_RUNNING;
    r->count = 2;
    r->header.duration = r->footer.duration = 30;
    auto* p = reinterpret_cast<ReportPartner*>(createTask(STFGTREP_updatePartner, sizeof(ReportPartner), 0));
    p->fade.duration = 20;
    r->task.children[REPORT_CHILD_PARTNERS] = &p->task;
    auto* fade = reinterpret_cast<ScreenFade*>(createTask([](Task*, Task**) {}, sizeof(ScreenFade), 0));
    fade->levelStep = 0x100;
    r->task.children[REPORT_CHILD_FADE] = &fade->task;
    fastResultsFrame(3);
    fastResultsFrame(3);
    EXPECT_EQ(r->header.duration, 11);
    EXPECT_EQ(r->footer.duration, 11);
    EXPECT_EQ(p->fade.duration, 7);
    EXPECT_EQ(fade->levelStep, 0x100);  // not fading yet
    fade->task.state = TASK_RUNNING, fade->task.substate = 1;
    fastResultsFrame(3);
    fastResultsFrame(3);
    EXPECT_EQ(fade->levelStep, 0x300);
    // Without a report the memory goes: the next report is shortened again.
    r->task.state = TASK_DESTROY;
    fastResultsFrame(3);
    r->task.state = TASK_RUNNING;
    fastResultsFrame(3);
    EXPECT_EQ(r->header.duration, 4);
    EXPECT_EQ(fade->levelStep, 0x900);
}

}  // namespace
