// The item screen in the program's main loop: options, the paged list, the
// member choice, a use and its result, the reopening and the way out; and
// the item use rule against a python3 model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/random.h"
#include "engine/text_boxes.h"
#include "fixtures/menus/field_menu_scene.h"
#include "menus/field_menu_items.h"
#include "pc/ext_tables.h"
#include "pc/shim/codec_tools.h"
#include "qzk_test_paths.h"
#include "src/engine/game/content_fixture.h"
#include "menu_keys.h"

namespace {

using qzktest::button;
using qzktest::Drawn;
using qzktest::LabScene;

// The tests drive the real item screen by keys, frame by frame, and then look at its texts, its
// drawn frames and the game state behind it. TearDown ends whichever scene is open, so a test that
// ends scenes inside a loop opens one more at its end.
class ItemScreenTest : public ::testing::Test {
  protected:
    void TearDown() override { scene.end(); }
    // Opens the item screen with `members` in the party and the first
    // `held` usable items held once each, all HP items of 10 usable in the
    // field.
    void open(int32_t members, int32_t held) {
        scene.begin(0, 0, members);
        // The three effect values are flags, kind and amount. Kind 1 adds to HP, and a flags value
        // of 0 would keep the item in the list but stop it from being picked.
        for (int32_t n = 0; n < held; n++) {
            scene.effect(n) = {1, 1, 10};
            *pcItemCountRef(scene.usable(n)) = 1;
        }
        ASSERT_TRUE(scene.untilSubstate(10));
    }
    // Null once the screen is gone, which the closing check below relies on. The text helpers read
    // through it unchecked, so call them only while the screen is open.
    ItemScreen* item() const { return (ItemScreen*)scene.screen(); }
    // Null whenever no list is open. The screen drops its list for the member choice and makes
    // another on return, so look the panel up afresh instead of keeping the pointer.
    ItemList* panel() const { return item() ? (ItemList*)item()->base.task.children[IW_PANEL] : nullptr; }
    std::string text(int32_t slot) const { return LabScene::shown(item()->base.task.children[slot]); }
    std::string listText(int32_t slot) const { return LabScene::shown(panel()->task.children[slot]); }
    void press(int32_t logical) { scene.lab.press(button(logical)); }
    // Waits until the list is active, not merely present, because the tests send keys to it right
    // afterwards.
    bool untilPanelLive() {
        return scene.lab.until([&] { return panel() && panel()->active; });
    }
    // Position, sheet and frame must all match exactly; the draw depth is not compared.
    bool drew(int32_t sheet, int32_t frame, int32_t x, int32_t y) const {
        for (const Drawn& d : scene.lab.drawn)
            if (d.sheet == sheet && d.frame == frame && d.x == x && d.y == y) return true;
        return false;
    }
    // Tests clear the sound list before the key they check, so that a sound from an earlier step
    // cannot satisfy them.
    bool sounded(int32_t code) const {
        for (int32_t s : scene.lab.sounds)
            if (s == code) return true;
        return false;
    }
    // Points into the live partner record: a write changes the game, and an old value must be
    // copied before a key changes it. Entry 2 is HP and entry 3 is max HP.
    int16_t* stats(int32_t partner) { return GAME.funcs.getPartnerStats(partner)->stats; }

    qzktest::FieldMenuScene scene;
};

// Follows one item from the options through the list, member choice, use and message, back to the
// list and out. Two pieces are held so that one is left after the use and the list has the same
// item to return to.
TEST_F(ItemScreenTest, AnHpItemOnMemberOneThenOutThroughTheStrip) {
    scene.begin(0, 0, 2);
    scene.effect(0) = {1, 1, 50};
    const int32_t potion = scene.usable(0);
    *pcItemCountRef(potion) = 2;
    GAME.money = 1234;
    ASSERT_TRUE(scene.untilSubstate(10));
    // The served tables name their own entries: "m20" is entry 20 of the menu texts, while "i" and
    // "d" with an item number are that item's name and description. A wrong index therefore shows
    // up in the text itself.
    EXPECT_EQ("m20", text(IW_TITLE));
    EXPECT_EQ("m27", text(IW_HELP));
    EXPECT_EQ("m21", text(IW_KIND));
    EXPECT_EQ("1234", text(IW_MONEY));
    EXPECT_EQ("m5", text(IW_MONEY_LABEL));
    for (int i = 0; i < 5; i++) EXPECT_EQ("m" + std::to_string(22 + i), text(IW_OPTIONS + i));
    // Title, options and money panels, the bottom bar.
    EXPECT_TRUE(drew(qzktest::SHEET_SYSTEM, 24, 34, 13));
    EXPECT_TRUE(drew(qzktest::SHEET_SYSTEM, 28, 168, 40));
    EXPECT_TRUE(drew(qzktest::SHEET_SYSTEM, 26, 0, 158));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 32, 0, 194));

    press(OK);
    ASSERT_TRUE(untilPanelLive());
    EXPECT_EQ(1, panel()->count);
    EXPECT_EQ("m22", listText(LW_TITLE));
    EXPECT_EQ("i" + std::to_string(potion), listText(LW_ITEMS));
    EXPECT_EQ("", listText(LW_ITEMS + 1));
    EXPECT_EQ("1", listText(LW_PAGE));
    EXPECT_EQ("1", listText(LW_PAGE_COUNT));
    EXPECT_EQ("i" + std::to_string(potion), text(IW_ITEM_NAME));
    EXPECT_EQ("d" + std::to_string(potion), text(IW_HELP));
    EXPECT_EQ("2", text(IW_OWNED));
    scene.lab.frame();
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 46, 0, 30));       // the list body
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 48, 12, 18));      // its title plate
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 49, 41, 37));      // the item's icon frame
    EXPECT_TRUE(drew(qzktest::SHEET_SYSTEM, 64, 41, 37));   // usable here
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 47, 15, 165));     // the item information panel

    press(OK);
    // Substate 25 is the member choice; the list has been removed by then and the title has
    // changed.
    ASSERT_TRUE(scene.untilSubstate(25));
    EXPECT_EQ(nullptr, panel());
    EXPECT_EQ("m39", text(IW_TITLE));
    // Cleared so that the comparison below demands exactly one sound for the move.
    scene.lab.sounds.clear();
    press(DOWN);
    EXPECT_EQ(1, item()->member);
    EXPECT_EQ(std::vector<int32_t>{MENU_SOUND_MOVE}, scene.lab.sounds);
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 30, 0, 17 + 46));  // the member cursor

    // Copied before the key, since the use changes the record in place.
    const int16_t hpBefore = stats(1)[2];
    press(OK);
    EXPECT_EQ(hpBefore + 50, stats(1)[2]);
    EXPECT_EQ(1, *pcItemCountRef(potion));
    EXPECT_EQ("m83", text(IW_HELP));
    EXPECT_EQ("50", qzktest::shownSub(item()->base.task.children[IW_HELP], 1));
    EXPECT_TRUE(sounded(ITEM_SOUND_USED));
    // Each member page takes 11 text slots, so this is slot 7 of member 1's page, its HP, which
    // must be rewritten right after the use.
    EXPECT_EQ(std::to_string(hpBefore + 50), LabScene::shown(item()->base.task.children[IW_PAGES + 11 + 7]));
    // Substate 101 holds the result message until a key is pressed; OK then reopens the list.
    ASSERT_TRUE(scene.untilSubstate(101));
    scene.lab.frame();
    EXPECT_TRUE(drew(qzktest::SHEET_SYSTEM, 10, 291, 214));  // the message arrow

    press(OK);
    ASSERT_TRUE(untilPanelLive());
    EXPECT_EQ(0, panel()->cursor);
    EXPECT_EQ(potion, item()->item);
    press(BACK);
    ASSERT_TRUE(scene.untilSubstate(10));
    EXPECT_EQ(1, item()->base.task.step);
    // Two members: page 1 folds with the bar, options and money panels, then
    // page 0 with the title panel, and the screen ends with it.
    scene.lab.frame(button(BACK));
    // Each pair is a substate and the number of frames it was seen in, so both the order of the
    // folding and its length are checked.
    std::vector<std::pair<int, int>> closing;
    ASSERT_TRUE(scene.lab.until([&] {
        if (!item()) return true;
        // Frames in which the screen exists but is not running are left out of the count.
        if (item()->base.task.state != TASK_RUNNING) return false;
        if (closing.empty() || closing.back().first != item()->base.task.substate)
            closing.push_back({item()->base.task.substate, 0});
        closing.back().second++;
        return false;
    }));
    // One frame still in the options, one to begin closing, then six for each of the two folding
    // stages: 14 frames in all.
    const std::vector<std::pair<int, int>> wantClosing = {{10, 1}, {50, 1}, {52, 6}, {54, 6}};
    EXPECT_EQ(wantClosing, closing);
    scene.lab.frame();
    FieldMenu* strip = qzktest::menuStrip(scene.menu());
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(0, strip->cursor);
    ASSERT_TRUE(scene.leaveByStrip());
    EXPECT_EQ(FIELD, GAME.mode);
}

TEST_F(ItemScreenTest, TheListMovesWithinItsPageAndTurnsPages) {
    // Twenty items make page 0 with list places 0 to 15 and page 1 with places 16 to 19.
    open(1, 20);
    press(OK);
    ASSERT_TRUE(untilPanelLive());
    ASSERT_EQ(2, panel()->pageCount);
    EXPECT_EQ(0, panel()->hasPrev);
    EXPECT_EQ(1, panel()->hasNext);
    EXPECT_EQ("m35", listText(LW_NEXT));
    // Both page keys held together cancel out: no page turn and no sound.
    const uint16_t both = (uint16_t)(button(PAGE_BACK) | button(PAGE_FORWARD));
    // Each step starts where the last one left the cursor. The list has two columns, so left and
    // right move by 1 and up and down by 2, held inside the page: down from 18 would reach 20 and
    // stops at 19, up from 17 would reach 15 and stops at 16. A page turn lands on the first place
    // of the new page, and the sound plays only when the cursor moves.
    struct Step {
        uint16_t keys;
        int32_t cursor, page;
        bool sound;
    } steps[] = {
        {button(RIGHT), 1, 0, true},   {button(DOWN), 3, 0, true},    {button(LEFT), 2, 0, true},
        {button(LEFT), 1, 0, true},    {button(RIGHT), 2, 0, true},   {button(UP), 0, 0, true},
        {button(UP), 0, 0, false},     {both, 0, 0, false},           {button(PAGE_BACK), 0, 0, false},
        {button(PAGE_FORWARD), 16, 1, true}, {button(DOWN), 18, 1, true}, {button(DOWN), 19, 1, true},
        {button(RIGHT), 19, 1, false}, {button(UP), 17, 1, true},     {button(UP), 16, 1, true},
        {button(LEFT), 16, 1, false},  {both, 16, 1, false},          {button(PAGE_FORWARD), 16, 1, false},
        {button(DOWN), 18, 1, true},   {button(PAGE_BACK), 0, 0, true},
    };
    for (const Step& s : steps) {
        scene.lab.sounds.clear();
        scene.lab.press(s.keys);
        const size_t i = &s - steps;
        EXPECT_EQ(s.cursor, panel()->cursor) << "step " << i;
        EXPECT_EQ(s.page, panel()->page) << "step " << i;
        EXPECT_EQ(s.sound, sounded(MENU_SOUND_CURSOR)) << "step " << i;
        // The cursor counts through the whole list, not within the page, so it indexes the held
        // items directly.
        EXPECT_EQ(scene.usable(s.cursor), item()->item) << "step " << i;
        EXPECT_EQ(std::to_string(s.page + 1), listText(LW_PAGE)) << "step " << i;
    }
}

TEST_F(ItemScreenTest, SixteenItemsAPage) {
    // The counts on both sides of a full page: 16 items still fit on one page, and the 17th opens
    // a second.
    for (auto [held, pages] : {std::pair{15, 1}, {16, 1}, {17, 2}}) {
        open(1, held);
        press(OK);
        ASSERT_TRUE(untilPanelLive());
        EXPECT_EQ(pages, panel()->pageCount) << held;
        EXPECT_EQ(std::to_string(pages), listText(LW_PAGE_COUNT)) << held;
        EXPECT_EQ(pages > 1 ? "m35" : "", listText(LW_NEXT)) << held;
        if (pages > 1) {
            press(PAGE_FORWARD);
            // The text slots belong to the rows of the page shown. Row 0 now holds the 17th item,
            // and row 1 must be emptied or it would still show the second item of page 0.
            EXPECT_EQ("i" + std::to_string(scene.usable(16)), listText(LW_ITEMS));
            EXPECT_EQ("", listText(LW_ITEMS + 1));
            EXPECT_EQ("m34", listText(LW_PREV));
        }
        scene.end();
    }
    open(1, 0);  // leaves a scene for TearDown
}

TEST_F(ItemScreenTest, AfterTheLastPieceTheListReopensBesideIt) {
    // Six single items, one of them used up, leave places 0 to 4. Using place 5 moves the cursor
    // back to 4; using place 2 or 0 leaves it there, now on the item that followed.
    struct Case {
        int32_t used, cursor;
    } cases[] = {{5, 4}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        open(1, 6);
        // Raises max HP so that the use has room to heal; at full HP it would be refused and the
        // piece kept.
        stats(0)[3] = 5000;
        press(OK);
        ASSERT_TRUE(untilPanelLive());
        for (int32_t i = 0; i < c.used; i++) press(RIGHT);
        ASSERT_EQ(c.used, panel()->cursor);
        press(OK);
        ASSERT_TRUE(scene.untilSubstate(25));
        press(OK);
        EXPECT_EQ(0, *pcItemCountRef(scene.usable(c.used)));
        ASSERT_TRUE(scene.untilSubstate(101));
        press(OK);
        ASSERT_TRUE(untilPanelLive());
        EXPECT_EQ(5, panel()->count) << c.used;
        EXPECT_EQ(c.cursor, panel()->cursor) << c.used;
        EXPECT_EQ(panel()->items[c.cursor], item()->item) << c.used;
        scene.end();
    }
    open(1, 0);
}

// A refusal takes the same path as a use, through the message and back to the list, but with
// another text, the confirm sound and the count untouched.
TEST_F(ItemScreenTest, ARefusedUseTakesNothingAndReturnsToTheList) {
    open(1, 1);
    // HP equal to its maximum is what makes the item useless here.
    stats(0)[2] = stats(0)[3];
    press(OK);
    ASSERT_TRUE(untilPanelLive());
    press(OK);
    ASSERT_TRUE(scene.untilSubstate(25));
    scene.lab.sounds.clear();
    press(OK);
    EXPECT_EQ("m106", text(IW_HELP));
    EXPECT_TRUE(sounded(MENU_SOUND_CONFIRM));
    EXPECT_FALSE(sounded(ITEM_SOUND_USED));
    EXPECT_EQ(1, *pcItemCountRef(scene.usable(0)));
    ASSERT_TRUE(scene.untilSubstate(101));
    press(OK);
    ASSERT_TRUE(untilPanelLive());
    EXPECT_EQ(0, panel()->cursor);
}

TEST_F(ItemScreenTest, EmptyListsCancelsAndTheLastUsablePiece) {
    open(2, 1);
    // Key items: none held.
    for (int i = 0; i < 4; i++) press(DOWN);
    // The fifth option has nothing to list, so the screen stays in the options and only the help
    // line changes.
    press(OK);
    EXPECT_EQ(10, item()->base.task.substate);
    EXPECT_EQ("m104", text(IW_HELP));
    press(UP);
    // The help line follows the option: entry 27 plus its row, so row 3 gives 30.
    EXPECT_EQ("m30", text(IW_HELP));
    for (int i = 0; i < 3; i++) press(UP);

    // Cancelling the list: the bottom bar never folds and the options come
    // back on the same list.
    press(OK);
    ASSERT_TRUE(untilPanelLive());
    press(BACK);
    // Starts at the full level and keeps the minimum, so a dip in any checked frame shows even if
    // the panel is open again at the end.
    int32_t lowestBar = PANEL_LEVEL_MAX;
    ASSERT_TRUE(scene.lab.until([&] {
        lowestBar = std::min(lowestBar, item()->base.fades[1].level);
        return item()->base.task.substate == 10;
    }));
    EXPECT_EQ(PANEL_LEVEL_MAX, lowestBar);
    EXPECT_EQ(0, item()->option);
    EXPECT_EQ(49, ((Cursor*)item()->base.task.children[IW_OPTION_CURSOR])->y);

    // Cancelling the member: the same item, its information kept open.
    press(OK);
    ASSERT_TRUE(untilPanelLive());
    press(OK);
    ASSERT_TRUE(scene.untilSubstate(25));
    press(BACK);
    // The same measure for the item information panel, which must stay open from the member choice
    // back to the list.
    int32_t lowestInfo = PANEL_LEVEL_MAX;
    ASSERT_TRUE(scene.lab.until([&] {
        lowestInfo = std::min(lowestInfo, item()->base.fade.level);
        return panel() && panel()->active;
    }));
    EXPECT_EQ(PANEL_LEVEL_MAX, lowestInfo);
    EXPECT_EQ(scene.usable(0), item()->item);
    EXPECT_EQ("i" + std::to_string(scene.usable(0)), text(IW_ITEM_NAME));

    // The last usable piece: after the message the options, pages open.
    press(OK);
    ASSERT_TRUE(scene.untilSubstate(25));
    press(OK);
    int32_t lowestPage = PANEL_LEVEL_MAX;
    ASSERT_TRUE(scene.lab.until([&] {
        // Both members' pages are watched, since returning to the options must not fold either.
        for (int m = 0; m < 2; m++) lowestPage = std::min(lowestPage, item()->base.pageFades[m].level);
        // The wait presses OK itself when the message comes up; otherwise the screen would stay in
        // substate 101.
        if (item()->base.task.substate == 101) scene.lab.frame(button(OK));
        return item()->base.task.substate == 10;
    }));
    EXPECT_EQ(PANEL_LEVEL_MAX, lowestPage);
    // With no usable piece left there is no list to reopen, so the screen falls back to the
    // options.
    EXPECT_EQ(nullptr, panel());
    EXPECT_EQ("m20", text(IW_TITLE));
    EXPECT_EQ("m27", text(IW_HELP));
    EXPECT_EQ("m22", text(IW_OPTIONS));
}

TEST_F(ItemScreenTest, OnlyUsableItemsOfTheFirstListArePicked) {
    open(1, 2);
    scene.effect(1).flags = 0;
    *pcItemCountRef(qzktest::ITEM_SWORD) = 1;
    *pcItemCountRef(qzktest::ITEM_GREATSWORD) = 1;
    *pcItemCountRef(qzktest::ITEM_TWO_SLOT) = 1;
    WeaponData* great = (WeaponData*)ITEM_FUNCS.get(qzktest::ITEM_GREATSWORD)->data;
    // This is the item table's own weapon record, shared beyond this scene, so the kind is saved
    // here and put back at the end.
    const uint8_t greatKind = great->kind;
    great->kind = 9;
    // The usable item without field use stays in the list.
    press(OK);
    ASSERT_TRUE(untilPanelLive());
    press(RIGHT);
    press(OK);
    // The list is still in the substate it had while taking keys, so the confirm picked nothing; a
    // pick would have led to the member choice.
    EXPECT_EQ(2, panel()->task.substate);
    press(BACK);
    ASSERT_TRUE(scene.untilSubstate(10));
    // Weapons: confirming does nothing; the kind line names a weapon's kind
    // and stays hidden for a kind past the table.
    press(DOWN);
    press(OK);
    ASSERT_TRUE(untilPanelLive());
    // The three weapons in list order: the sword names entry 0, the greatsword with its changed
    // kind shows nothing, and the two-slot weapon names entry 80.
    EXPECT_EQ("m0", text(IW_KIND));
    press(RIGHT);
    EXPECT_EQ("", text(IW_KIND));
    press(RIGHT);
    EXPECT_EQ("m80", text(IW_KIND));
    press(OK);
    EXPECT_EQ(2, panel()->task.substate);
    EXPECT_EQ(-1, item()->itemIndex) << "as the cancel of the first list left it";
    great->kind = greatKind;
}

// The use rule on its own, dumped for the python3 model.
int32_t gDraw;
// Stands in for the random generator, so each case fixes its own draw.
int32_t drawn() { return gDraw; }

// Runs the rule on a bare stat array, checks it against the table, then has the model judge the
// same results.
TEST(FieldItemUse, CapsGainsAndRefusalsAgreeWithTheModel) {
    // Kind 1 adds the amount to HP up to the maximum, and going past it gives ITEM_FULL with value
    // 0. Kinds 2 to 16 add draw % amount + 1: a draw of 4095 with amount 30 leaves 15, so the gain
    // is 16. Kind 17 adds the plain amount up to 99. Apart from HP, the value reported is the gain
    // before the cap: 9990 with a gain of 30 ends at 9999 but reports 30.
    struct Case {
        int kind, amount, stat, before, max, draw;
        int outcome, after, value;
    } cases[] = {
        {1, 500, 2, 9800, 9999, 0, ITEM_FULL, 9999, 0},      // HP to its cap: entry 82, no number
        {1, 500, 2, 9999, 9999, 0, ITEM_REFUSED, 9999, 0},   // full HP
        {1, 500, 2, 100, 600, 0, ITEM_DONE, 600, 500},       // exactly to max: a plain use
        {1, 9999, 2, 30000, 32000, 0, ITEM_FULL, 32000, 0},  // the sum passes 16 bits
        {17, 5, 1, 99, 0, 0, ITEM_REFUSED, 99, 0},
        {17, 5, 1, 98, 0, 0, ITEM_DONE, 99, 5},
        {17, 2, 1, 10, 0, 0, ITEM_DONE, 12, 2},
        {2, 30, 3, 500, 0, 0, ITEM_DONE, 501, 1},
        {2, 30, 3, 500, 0, 29, ITEM_DONE, 530, 30},
        {2, 30, 3, 500, 0, 4095, ITEM_DONE, 516, 16},
        {2, 30, 3, 9990, 0, 29, ITEM_DONE, 9999, 30},
        {2, 30, 3, 9999, 0, 5, ITEM_REFUSED, 9999, 0},
        {3, 30, 5, 100, 0, 7, ITEM_DONE, 108, 8},
        {4, 10, 6, 250, 0, 3, ITEM_DONE, 254, 4},
        {9, 10, 11, 998, 0, 9, ITEM_DONE, 999, 10},
        {16, 10, 18, 995, 0, 9, ITEM_DONE, 999, 10},
        {10, 10, 12, 999, 0, 9, ITEM_REFUSED, 999, 0},
        {2, 0, 3, 100, 0, 9, ITEM_REFUSED, 100, 0},  // no gain to draw from
        {0, 10, 2, 1, 0, 0, ITEM_REFUSED, 1, 0},
        {18, 10, 2, 1, 0, 0, ITEM_REFUSED, 1, 0},
        {255, 10, 2, 1, 0, 0, ITEM_REFUSED, 1, 0},
    };
    // The generator is a global hook, so it is restored after the loop for the tests that follow.
    int32_t (*savedNext)() = RANDOM.next;
    RANDOM.next = drawn;
    // The process id keeps test processes running side by side from sharing a dump.
    const std::string path = "/tmp/qzk_item_use_" + std::to_string(getpid()) + ".txt";
    std::ofstream dump(path);
    for (const Case& c : cases) {
        int16_t stats[PARTNER_STAT_COUNT] = {};
        stats[c.stat] = (int16_t)c.before;
        // Only the HP kind reads a maximum. For kind 2, entry 3 is the stat under test, and
        // writing max there would wipe its starting value.
        if (c.kind == 1) stats[3] = (int16_t)c.max;
        gDraw = c.draw;
        const ItemEffect effect = {1, (uint8_t)c.kind, (uint16_t)c.amount};
        // Starts at -1 so that a refusal is seen to write 0, not just to leave the value alone.
        int32_t value = -1;
        const int32_t outcome = STSTATUS_applyItemEffect(stats, &effect, &value);
        const size_t i = &c - cases;
        EXPECT_EQ(c.outcome, outcome) << "case " << i;
        EXPECT_EQ(c.after, stats[c.stat]) << "case " << i;
        EXPECT_EQ(c.value, value) << "case " << i;
        if (c.kind >= 2 && c.kind <= 3) {
            EXPECT_EQ(0, stats[2]) << "max HP and MP items leave HP alone, case " << i;
        }
        // Writes the results the rule gave, not the expected ones, so the model checks the code
        // independently of the table.
        dump << c.kind << " " << c.amount << " " << c.before << " " << c.max << " " << c.draw << " " << outcome << " "
             << stats[c.stat] << " " << value << "\n";
    }
    // Closed before the model starts, so that buffered lines are in the file when it reads it.
    dump.close();
    RANDOM.next = savedNext;
    std::string out;
    const int rc =
        codec_test::run("python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/menus/field_menu/use_model.py " + path, &out);
    std::remove(path.c_str());
    // The model reports agreement by exit code 0; its output is shown only when it fails.
    EXPECT_EQ(0, rc) << out;
}

}  // namespace
