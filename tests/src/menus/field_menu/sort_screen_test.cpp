// The party order screen in the program's main loop: picking two pages, the
// squash that trades their members, the second pick's wrapping, and the
// screen with one member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_state.h"
#include "fixtures/menus/field_menu_scene.h"
#include "menus/field_menu_party.h"
#include "menu_keys.h"

namespace {

using qzktest::button;
using qzktest::Drawn;
using qzktest::LabScene;

// Each test opens the screen through open() and drives it with press(). The checks read the
// screen's own task and the sprites the lab recorded, and TearDown ends whichever scene is still
// open.
class SortScreenTest : public ::testing::Test {
  protected:
    void TearDown() override { scene.end(); }
    // A party of one settles in substate 16 and larger ones in substate 6, where the first page is
    // picked. A failed ASSERT here only returns from this helper, so the calling test carries on.
    void open(int32_t members) {
        scene.begin(1, 0, members);
        ASSERT_TRUE(scene.untilSubstate(members == 1 ? 16 : 6));
    }
    // The cast holds only while the order screen is up. Once it has closed, screen() is null, so
    // later checks must read GAME instead.
    SortScreen* sort() const { return (SortScreen*)scene.screen(); }
    std::string text(int32_t slot) const { return LabScene::shown(sort()->base.task.children[slot]); }
    void press(int32_t logical) { scene.lab.press(button(logical)); }
    int drawnCount(int32_t frame, int32_t depth = -1) const {
        int n = 0;
        for (const Drawn& d : scene.lab.drawn)
            n += d.sheet == qzktest::SHEET_LAB && d.frame == frame && (depth < 0 || d.depth == depth);
        return n;
    }
    qzktest::FieldMenuScene scene;
};

TEST_F(SortScreenTest, TwoPagesFoldTradeTheirMembersAndUnfold) {
    open(3);
    EXPECT_EQ("m17", text(SW_TITLE));
    EXPECT_EQ("m15", text(SW_HELP));
    press(DOWN);
    press(DOWN);
    EXPECT_EQ(2, sort()->cursor);
    // Drops the sounds of the two moves, so the comparison below sees the confirm alone.
    scene.lab.sounds.clear();
    press(OK);
    EXPECT_EQ(std::vector<int32_t>{MENU_SOUND_CONFIRM}, scene.lab.sounds);
    EXPECT_EQ(7, sort()->base.task.substate);
    EXPECT_EQ(2, sort()->first);
    EXPECT_EQ(0, sort()->second) << "the next page, wrapping";
    EXPECT_EQ("m18", text(SW_TITLE));
    EXPECT_EQ(1, drawnCount(40, 0)) << "the arrow between pages 0 and 2";
    press(OK);
    std::vector<int> fold;
    // The predicate logs the substate each time it is evaluated, so the counts below measure how
    // long the squash (8) and the unfolding (9) last.
    ASSERT_TRUE(scene.lab.until([&] {
        fold.push_back(sort()->base.task.substate);
        return sort()->base.task.substate == 6;
    }));
    int squash = 0, unfold = 0;
    for (int sub : fold) squash += sub == 8, unfold += sub == 9;
    EXPECT_EQ(5, squash);
    EXPECT_EQ(9, unfold);
    // Positions 2 and 0 trade and the middle one stays: 0, 1, 2 becomes 2, 1, 0.
    EXPECT_EQ(2, GAME.party[0]);
    EXPECT_EQ(1, GAME.party[1]);
    EXPECT_EQ(0, GAME.party[2]);
    EXPECT_EQ(0, sort()->arrowShown);
    EXPECT_EQ(2, sort()->cursor) << "the cursor stays on the first page picked";
    EXPECT_EQ("P2", text(SW_PAGES));
    EXPECT_EQ("P0", text(SW_PAGES + 22));
    scene.lab.frame();
    EXPECT_EQ(0, drawnCount(40) + drawnCount(41));
    // Leaving keeps the swap.
    press(BACK);
    ASSERT_TRUE(scene.lab.until([&] { return scene.screen() == nullptr; }));
    EXPECT_EQ(2, GAME.party[0]);
}

// The second pick starts one past the first and steps over it. With three members, UP wraps the
// first pick from 0 to 2, the second starts at 0, and DOWN gives 1. With none moved, UP from 1
// skips 0 and lands on 2.
TEST_F(SortScreenTest, TheSecondPickWrapsAndSkipsTheFirst) {
    struct Case {
        int32_t members;
        std::vector<int32_t> toFirst;
        int32_t move;  // 0: none
        int32_t second;
    } cases[] = {
        {2, {}, 0, 1},        {2, {}, UP, 1},   {2, {}, DOWN, 1},  {2, {UP}, DOWN, 0},
        {3, {DOWN, DOWN}, 0, 0}, {3, {UP}, DOWN, 1}, {3, {}, UP, 2}, {3, {}, DOWN, 2},
    };
    for (const Case& c : cases) {
        open(c.members);
        for (int32_t k : c.toFirst) press(k);
        press(OK);
        if (c.move) press(c.move);
        EXPECT_EQ(c.second, sort()->second) << c.members << " members, case " << (&c - cases);
        EXPECT_NE(sort()->first, sort()->second);
        // Cancelling the second pick returns to the first, arrow hidden.
        press(BACK);
        EXPECT_EQ(6, sort()->base.task.substate);
        EXPECT_EQ(0, sort()->arrowShown);
        EXPECT_EQ("m17", text(SW_TITLE));
        scene.end();
    }
    // Each pass ended its own scene, so this begins one more for TearDown to end.
    open(2);
}

TEST_F(SortScreenTest, OneMemberOnlyLeaves) {
    open(1);
    EXPECT_EQ("m16", text(SW_HELP));
    EXPECT_EQ("", text(SW_TITLE));
    EXPECT_EQ(0, sort()->base.fades[0].level) << "no title panel";
    // Neither confirm nor a move has any effect here; only BACK leaves substate 16.
    press(OK);
    press(DOWN);
    EXPECT_EQ(16, sort()->base.task.substate);
    EXPECT_EQ(0, drawnCount(30)) << "no cursor";
    press(BACK);
    ASSERT_TRUE(scene.lab.until([&] { return scene.screen() == nullptr; }));
    EXPECT_EQ(0, GAME.party[0]);
}

}  // namespace
