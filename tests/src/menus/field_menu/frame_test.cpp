// The field menu's frame in the program's main loop: the chosen screen opens
// over the scrolling backdrop, its pages unfold and fold by the pattern, the
// strip comes back on the row used, and cancelling it returns to the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/menus/field_menu_scene.h"
#include "fixtures/menus/lab_scene.h"
#include "fixtures/served_files.h"
#include "menus/field_menu.h"
#include "menus/field_menu_items.h"
#include "menus/field_menu_party.h"
#include "menu_keys.h"

namespace {

using qzktest::LabScene;

class FieldMenuFrameTest : public ::testing::Test {
  protected:
    void TearDown() override { scene.end(); }
    void begin(int32_t option, int32_t extra, int members) {
        scene.begin(0x1000);
        PAD.resetButtonMap(0);
        std::vector<uint8_t> none(4, 0);
        scene.served->files[1029] = qzktest::entryFile({none});
        scene.served->files[1028] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        for (int32_t f = 1945; f <= 1948; f++) scene.served->files[f] = qzktest::entryFile({none, none, none});
        for (int32_t base : {176, 106, 99, 78, 71, 162, 155}) scene.served->files[base + LANGUAGE] = qzktest::namedTable('m', 80);
        for (int p = 0; p < 3; p++) {
            qzktest::setPartner(p, true);
            GAME.party[p] = p < members ? p : -1;
        }
        FIELD_MENU_CHOICE = {option, extra};
    }
    FieldMenuScreen* menu() const {
        if (!ROOT_TASK || GAME.mode != 0x1000 || !ROOT_TASK->children[0]) return nullptr;
        Task* root = ROOT_TASK->children[0];
        return root->children ? (FieldMenuScreen*)root->children[0] : nullptr;
    }
    Task* screen() const {
        FieldMenuScreen* m = menu();
        return m ? m->task.children[FMENU_CHILD_SCREEN] : nullptr;
    }
    // The backdrop's offset drawn in the last frame, or -1 when none.
    int backdrop() const {
        for (const qzktest::Drawn& d : scene.drawn)
            if (d.depth == 7 && d.sheet == qzktest::SHEET_LAB && d.frame == 29) return d.x;
        return -1;
    }
    FieldMenu* strip() const { return qzktest::menuStrip(menu()); }
    LabScene scene;
};

// Frames spent in each run of equal values, in order.
std::vector<std::pair<int, int>> runs(const std::vector<int>& seq) {
    std::vector<std::pair<int, int>> out;
    for (int v : seq) {
        if (out.empty() || out.back().first != v)
            out.push_back({v, 1});
        else
            out.back().second++;
    }
    return out;
}

TEST_F(FieldMenuFrameTest, AChoiceOpensItsScreenThenTheStripThenTheField) {
    begin(1, 0, 3);
    PAD.resetButtonMap(0);
    std::vector<int> substates, offsets;
    bool drewWhileLoading = false;
    int screens = 0, sortScreens = 0;
    Task *last = nullptr, *counted = nullptr, *lastStrip = nullptr;
    std::vector<int32_t> stripCursors;
    for (int f = 0; f < 1200 && GAME.mode != FIELD; f++) {
        FieldMenuScreen* m = menu();
        const bool loading = m && m->task.state == TASK_FIRST;
        const bool leaving = GAME.funcs.isModeChangePending();
        Task* s = screen();
        if (s && s != last) screens++;
        last = s;
        if (s && screens == 1 && s->state == TASK_RUNNING) substates.push_back(s->substate);
        // Three picks, then the strip is cancelled; the party order screen
        // is left as soon as its choice is live.
        FieldMenu* st = strip();
        // A new strip may take the old one's memory: a strip is new when the
        // slot was empty on the frame before.
        if (st && !lastStrip) stripCursors.push_back(st->cursor);
        lastStrip = st ? &st->task : nullptr;
        const int32_t pick = stripCursors.size() == 1 ? 4 : stripCursors.size() < 4 ? 1 : -1;
        const uint16_t stripPad = qzktest::stripKeys(st, pick);
        const bool sortChoice = s && s->update == STSTATUS_updateSortScreen && s->substate == 6;
        sortScreens += s && s != counted && s->update == STSTATUS_updateSortScreen;
        counted = s;
        // The status screen waits in its member choice: cancel leaves it too.
        const bool memberChoice = s && s->update != STSTATUS_updateSortScreen && s->substate == STATS_MEMBER_CHOICE;
        scene.frame(sortChoice || memberChoice ? (uint16_t)(1u << PAD.getButtonBit(0, 14)) : stripPad);
        if (loading && menu() && menu()->task.state == TASK_FIRST) drewWhileLoading |= backdrop() >= 0;
        if (m && !loading && !leaving && GAME.mode == 0x1000) offsets.push_back(backdrop());
    }
    EXPECT_EQ(FIELD, GAME.mode);
    EXPECT_FALSE(drewWhileLoading);
    EXPECT_EQ(3, sortScreens);
    // The strip comes back on the row used.
    EXPECT_EQ((std::vector<int32_t>{1, 4, 1, 1}), stripCursors);
    EXPECT_EQ(4, screens);
    // The party order screen with three pages: 11 frames for each page, the
    // cursor, the choice until the cancel is seen, then 1 + 6 + 6 + 6 to close.
    const std::vector<std::pair<int, int>> want = {{0, 11},  {1, 11},  {2, 11},  {5, 1}, {6, 2},
                                                   {20, 1}, {23, 6},  {25, 6},  {24, 6}};
    EXPECT_EQ(want, runs(substates));
    // The backdrop moves one pixel every second frame and wraps after 95.
    ASSERT_GT(offsets.size(), 200u);
    EXPECT_EQ(0, offsets[0]);
    for (size_t i = 1; i < offsets.size(); i++) {
        const int step = (offsets[i] - offsets[i - 1] + 96) % 96;
        EXPECT_TRUE(step == 0 || step == 1) << i;
        if (i >= 2) {
            EXPECT_FALSE(offsets[i] == offsets[i - 1] && offsets[i - 1] == offsets[i - 2]) << i;
        }
    }
    const std::vector<int> wrap = {94, 94, 95, 95, 0, 0, 1};
    EXPECT_NE(std::search(offsets.begin(), offsets.end(), wrap.begin(), wrap.end()), offsets.end());
}

TEST_F(FieldMenuFrameTest, OneMemberUnfoldsEverythingTogether) {
    begin(6, 0, 1);  // the table's empty entry: the item screen
    PAD.resetButtonMap(0);
    std::vector<int> substates;
    bool itemScreen = false;
    bool stripSeen = false;
    for (int f = 0; f < 400 && GAME.mode != FIELD; f++) {
        stripSeen |= strip() != nullptr;
        uint16_t keys = qzktest::stripKeys(strip(), -1);
        if (Task* s = screen(); s && s->state == TASK_RUNNING && !stripSeen) {
            itemScreen = s->update == STSTATUS_updateItemScreen;
            substates.push_back(s->substate);
            // Its options stand open for one frame, then a cancel ends it.
            if (s->substate == 10) keys = (uint16_t)(1u << PAD.getButtonBit(0, 14));
        }
        scene.frame(keys);
    }
    EXPECT_EQ(FIELD, GAME.mode);
    EXPECT_TRUE(itemScreen);
    // The item screen ends itself when page 0 has folded.
    const std::vector<std::pair<int, int>> want = {{0, 1}, {1, 11}, {10, 2}, {50, 1}, {51, 6}};
    EXPECT_EQ(want, runs(substates));
}

}  // namespace
