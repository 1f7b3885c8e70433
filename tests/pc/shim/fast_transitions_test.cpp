// The fast door closing: extra steps only when the game stepped, bounded as
// the closing's own limits, and none at a door factor of 1; the battle
// results' panels and fade shortened once each.
#include "pc/fast_transitions.h"

#include "battle/report.h"
#include "engine/fade.h"
#include "engine/heap.h"
#include "engine/task.h"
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
