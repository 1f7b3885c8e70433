// The card screen and the vaskvolve-scene setting in the program's main
// loop: the card screen darkens the picture and leaves for the album or the
// deck editor, or folds back to the strip; the setting marks and stores
// GAME.vaskvolveDemo.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/fade.h"
#include "engine/field_menu.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/text_boxes.h"
#include "fixtures/menus/field_menu_scene.h"
#include "menus/field_menu.h"
#include "pc/ext_tables.h"

namespace {

using qzktest::FieldMenuScene;

std::vector<int32_t>* gRequests;
void (*gSavedRequest)(int32_t, int32_t);
void noteRequest(int32_t mode, int32_t arg) {
    gRequests->push_back(mode);
    gSavedRequest(mode, arg);
}

class PartyScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gRequests = &requests;
        gSavedRequest = GAME.funcs.requestMode;
        GAME.funcs.requestMode = noteRequest;
    }
    void TearDown() override {
        GAME.funcs.requestMode = gSavedRequest;
        fm.end();
    }
    // Opens the screen and runs until its choice is live.
    Task* open(int32_t option, int32_t extra, int members) {
        fm.begin(option, extra, members);
        EXPECT_TRUE(fm.lab.until([&] { return fm.screen() && fm.screen()->substate == PATTERN_CHOOSE; }));
        requests.clear();  // the menu's own entry
        return fm.screen();
    }
    Cursor* cursor(Task* s) const { return (Cursor*)FieldMenuScene::child(s, PARTY_CURSOR); }

    FieldMenuScene fm;
    std::vector<int32_t> requests;
};

// The substates a screen runs through, one entry a frame, until `done`
// (checked before each frame): runs of the same substate as "substate x
// frames".
std::vector<std::string> substateRuns(FieldMenuScene& fm, const std::function<bool()>& done) {
    std::vector<std::string> runs;
    int32_t last = -1, count = 0;
    for (int f = 0; f < 200 && !done(); f++) {
        Task* s = fm.screen();
        const int32_t now = s ? s->substate : -1;
        if (now != last && count) runs.push_back(std::to_string(last) + " x" + std::to_string(count));
        if (now != last) count = 0;
        last = now;
        count++;
        fm.lab.frame();
    }
    if (count) runs.push_back(std::to_string(last) + " x" + std::to_string(count));
    return runs;
}

// Each page unfolds over 11 frames (a 10-frame fade) after the one above it,
// the last with the bottom bar and the choice window; on leaving they fold
// from the bottom up, 6 frames each, and the end frame is followed by the
// one on which the ended task goes: the same on the card and the
// scene-setting screens, for every party size.
TEST_F(PartyScreensTest, PagesUnfoldAndFoldAtTheFadesPace) {
    const struct {
        int32_t extra;  // 1 the card screen, 0 the scene setting
        int members;
        std::vector<std::string> open, close;
    } cases[] = {
        {1, 1, {"0 x1", "1 x11"}, {"50 x1", "51 x6", "57 x1", "0 x1"}},
        {1, 2, {"0 x1", "2 x11", "4 x11"}, {"50 x1", "52 x6", "54 x6", "57 x1", "0 x1"}},
        {1, 3, {"0 x1", "3 x11", "5 x11", "6 x11"}, {"50 x1", "53 x6", "55 x6", "56 x6", "57 x1", "0 x1"}},
        {0, 1, {"0 x1", "1 x11"}, {"50 x1", "51 x6", "57 x1", "0 x1"}},
        {0, 3, {"0 x1", "3 x11", "5 x11", "6 x11"}, {"50 x1", "53 x6", "55 x6", "56 x6", "57 x1", "0 x1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.extra ? "card " : "scene ") << c.members);
        fm.begin(5, c.extra, c.members);
        // From the frame after the screen's first one.
        ASSERT_TRUE(fm.lab.until([&] { return fm.screen() && fm.screen()->state == TASK_RUNNING; }));
        EXPECT_EQ(c.open, substateRuns(fm, [&] { return fm.screen()->substate == PATTERN_CHOOSE; }));
        fm.lab.frame(PAD_CROSS);
        ASSERT_TRUE(fm.lab.until([&] { return fm.screen()->substate == PATTERN_CLOSE; }, 4));
        EXPECT_EQ(c.close, substateRuns(fm, [&] { return fm.screen() == nullptr; }));
        fm.end();
    }
}

TEST_F(PartyScreensTest, CardChoiceLeavesForItsModeOnceThePictureIsBlack) {
    const struct {
        uint16_t move;
        int32_t mode;
    } cases[] = {{0, 0x1200}, {PAD_DOWN, 0x0400}, {PAD_UP, 0x1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        requests.clear();
        Task* s = open(5, 1, 2);
        ASSERT_NE(nullptr, s);
        EXPECT_EQ("m11", FieldMenuScene::shown(s, PARTY_CHOICE_TITLE));
        EXPECT_EQ("m74", FieldMenuScene::shown(s, PARTY_OPTIONS));
        EXPECT_EQ("m75", FieldMenuScene::shown(s, PARTY_OPTIONS + 1));
        EXPECT_EQ("m76", FieldMenuScene::shown(s, PARTY_HELP));
        EXPECT_EQ(5, ((TextWindow*)FieldMenuScene::child(s, PARTY_HELP))->depth) << "card texts sit nearer";
        if (c.move) fm.lab.press(c.move);
        EXPECT_EQ(c.mode == 0x0400 ? 72 : 58, cursor(s)->y);
        fm.lab.frame(PAD_CIRCLE);
        // The fader darkens over 11 updates; the request comes only then,
        // and is asked again every frame until the mode task ends the tree.
        std::vector<int32_t> levels;  // until the fader holds black
        bool black = false;
        for (int f = 0; f < 40 && requests.empty(); f++) {
            fm.lab.frame();
            ScreenFade* fader = (ScreenFade*)FieldMenuScene::child(fm.screen(), PARTY_FADER);
            if (fader && !black && fader->level > 0) levels.push_back(fader->level);
            if (fader && fader->task.state == TASK_LEAVING) black = true;
            EXPECT_TRUE(black || requests.empty()) << "no request before black";
        }
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(c.mode, requests[0]);
        // Steps of 6528: black held from the 11th update on.
        ASSERT_EQ(11u, levels.size());
        EXPECT_EQ(6528, levels[0]);
        EXPECT_EQ(0xFF00, levels.back());
        fm.lab.frame();
        EXPECT_GE(requests.size(), 2u);
        for (int32_t r : requests) EXPECT_EQ(c.mode, r);
        EXPECT_TRUE(fm.lab.until([] { return GAME.mode != FMENU_MODE; }, 10));
        EXPECT_EQ(c.mode, GAME.mode);
        fm.end();
    }
}

TEST_F(PartyScreensTest, CardCancelFoldsBackToTheStripOnTheCardRow) {
    Task* s = open(5, 1, 3);
    ASSERT_NE(nullptr, s);
    // The strip offers the card row to a player holding the card screen's key.
    int8_t* key = pcItemCountRef(FIELD_MENU_EXTRA_ITEM);
    ASSERT_NE(nullptr, key);
    const int8_t held = *key;
    *key = 1;
    fm.lab.press(PAD_DOWN);
    fm.lab.frame(PAD_CROSS);
    EXPECT_TRUE(fm.lab.until([&] { return fm.screen() == nullptr; }, 40));
    EXPECT_TRUE(fm.lab.until([&] {
        FieldMenu* strip = qzktest::menuStrip(fm.menu());
        return strip && strip->task.state == TASK_RUNNING;
    }, 10));
    FieldMenu* strip = qzktest::menuStrip(fm.menu());
    *key = held;
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(6, strip->count);
    EXPECT_EQ(5, strip->cursor);
    for (int32_t r : requests) EXPECT_TRUE(r != 0x1200 && r != 0x0400) << r;
}

TEST_F(PartyScreensTest, SceneSettingMarksAndStoresTheSetting) {
    const struct {
        uint8_t stored;
        uint16_t move;
        uint16_t key;
        uint8_t after;
    } cases[] = {
        {0, 0, PAD_CIRCLE, 0},        // confirming without moving stores the same
        {0, PAD_UP, PAD_CROSS, 0},    // moving then cancelling keeps it
        {0, PAD_UP, PAD_CIRCLE, 1},   // confirming stores the cursor's row
        {1, PAD_DOWN, PAD_CIRCLE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.stored << " " << c.move << " " << c.key);
        fm.begin(5, 0, 1);
        GAME.vaskvolveDemo = c.stored;
        ASSERT_TRUE(fm.lab.until([&] { return fm.screen() && fm.screen()->substate == PATTERN_CHOOSE; }));
        Task* s = fm.screen();
        const int32_t row = c.stored ? 0 : 1;
        EXPECT_EQ(58 + 14 * row, cursor(s)->y);
        EXPECT_EQ("m70", FieldMenuScene::shown(s, PARTY_CHOICE_TITLE));
        EXPECT_EQ("m73", FieldMenuScene::shown(s, PARTY_HELP));
        EXPECT_EQ(1, FieldMenuScene::palette(s, PARTY_OPTIONS + row));
        EXPECT_EQ(0, FieldMenuScene::palette(s, PARTY_OPTIONS + 1 - row));
        if (c.move) {
            fm.lab.press(c.move);
            EXPECT_EQ(1, FieldMenuScene::palette(s, PARTY_OPTIONS + row)) << "the mark stays on the stored row";
        }
        fm.lab.frame(c.key);
        fm.lab.frame();
        EXPECT_EQ(c.after, GAME.vaskvolveDemo);
        EXPECT_TRUE(fm.lab.until([&] { return fm.screen() == nullptr; }, 40));
        // The strip offers five rows: its cursor comes back on the last one,
        // not below the list on the screen's own column.
        EXPECT_TRUE(fm.lab.until([&] {
            FieldMenu* strip = qzktest::menuStrip(fm.menu());
            return strip && strip->task.state == TASK_RUNNING;
        }, 10));
        FieldMenu* strip = qzktest::menuStrip(fm.menu());
        ASSERT_NE(nullptr, strip);
        EXPECT_EQ(5, strip->count);
        EXPECT_EQ(4, strip->cursor);
        fm.end();
    }
}

}  // namespace
