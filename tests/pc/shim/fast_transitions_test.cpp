// The fast door closing: extra steps only when the game stepped, bounded as
// the closing's own limits, and none at a door factor of 1.
#include "pc/fast_transitions.h"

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
