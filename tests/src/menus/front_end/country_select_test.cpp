// The language selection in the main loop: its timeline, the pattern's
// drift, the cursor's moves and flash, the panels and the fade to black.
#include "menus/country_select.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "fixtures/menus/front_scene.h"
#include "timeline.h"

#include <gtest/gtest.h>

using qzktest::FrontScene;
using qzktest::Packet;
using qzktest::Timeline;

namespace {

// Drives the language menu frame by frame and checks it from three sides: the order of task
// states, the selection and language it leaves behind, and the packets it draws. The fixture finds
// the menu through the overlay's root task on each call rather than keeping a pointer, since its
// tasks come and go while the tests run. Tests that press Start first call waitInput, which brings
// the menu to the substate where it takes keys.
class CountrySelect : public ::testing::Test {
  protected:
    FrontScene scene;
    void SetUp() override { scene.begin(0x1600, 0); }
    void TearDown() override { scene.end(); }

    // The root's update function is compared before the cast, so another screen's root gives null
    // instead of being read as this menu.
    CountryMenuTask* menu() const {
        Task* root = scene.overlayRoot();
        return root && root->update == CNTY_SEL_tickScreen && root->children ? (CountryMenuTask*)root->children[0]
                                                                                : nullptr;
    }
    Task* child(int32_t slot) const {
        CountryMenuTask* m = menu();
        return m ? m->task.children[slot] : nullptr;
    }
    // Each watch is a function that looks its task up again, so watches can be set before the menu
    // exists.
    void watchAll(Timeline& t) {
        t.watch("menu", [this] { return menu() ? &menu()->task : nullptr; });
        t.watch("cursor", [this] { return child(CNTY_CHILD_CURSOR); });
        t.watch("right panel", [this] { return child(CNTY_CHILD_RIGHT_PANEL); });
        t.watch("top panel", [this] { return child(CNTY_CHILD_TOP_PANEL); });
        t.watch("left panel", [this] { return child(CNTY_CHILD_LEFT_PANEL); });
        t.watch("background", [this] { return child(CNTY_CHILD_BACKGROUND); });
    }
    // The state is tested before a frame is run, so a menu that is already waiting costs no frame.
    // The bound of 200 turns a stuck menu into a failed assertion instead of an endless loop.
    bool waitInput(Timeline& t) {
        for (int i = 0; i < 200; i++) {
            if (menu() && menu()->task.state == 1 && menu()->task.substate == 7) return true;
            t.frame();
        }
        return false;
    }
};

TEST_F(CountrySelect, TimelineFromTheFirstPanelToTheTitleRequest) {
    Timeline t(&scene);
    t.language = LANGUAGE;
    watchAll(t);
    ASSERT_TRUE(waitInput(t));
    // Up on the first language and down on the fifth do nothing.
    const uint16_t keys[] = {PAD_UP, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_DOWN, PAD_UP};
    // The empty frame after each key keeps repeated presses apart. From 0 the selection goes 0, 1,
    // 2, 3, 4, 4, 3, and entry 3 of the language table is 4, the value expected at the end.
    for (uint16_t k : keys) {
        t.frame(k);
        t.frame();
    }
    EXPECT_EQ(3, menu()->selection);
    t.frame(PAD_START);
    for (int i = 0; i < 100 && t.requested < 0; i++) t.frame();
    EXPECT_EQ(Timeline::golden("country_select", t.text()), t.text());

    // The timeline's spans as the menu's table gives them.
    int32_t first = t.at("menu 1/1");  // the menu's first running update
    EXPECT_EQ(first, t.at("right panel 1/1"));
    EXPECT_EQ(first + 8, t.at("left panel 1/1"));
    EXPECT_EQ(first + 21, t.at("top panel 1/1"));
    EXPECT_EQ(first + 29, t.at("cursor 1/0"));
    // The sound marks the confirmed choice, and the closing spans count from it. The right panel
    // was already in 1/1 during the opening, so its search needs the start offset to find the
    // second time.
    int32_t start = t.at("sound 0x4001C");
    EXPECT_EQ(start + 44, t.at("right panel 1/1", start));
    EXPECT_EQ(start + 51, t.at("background 2/1"));
    EXPECT_EQ(start + 83, t.at("request 0xE02"));
    EXPECT_EQ(start, t.at("language 4"));
    EXPECT_EQ(4, LANGUAGE);
}

TEST_F(CountrySelect, EachChoiceSetsItsLanguage) {
    // The table doesn't rise evenly: entries 2 and 3 hold 5 and 4, so two moves down must give
    // language 5.
    const int32_t want[] = {2, 3, 5, 4, 6};
    for (int32_t sel = 0; sel < 5; sel++) EXPECT_EQ(want[sel], CNTY_SEL_languages[sel]) << sel;
    Timeline t(&scene);
    ASSERT_TRUE(waitInput(t));
    // A held direction moves at the pad's repeat rate: the repeated word
    // moves the cursor on its own.
    t.frame(0, PAD_DOWN);
    t.frame(0, PAD_DOWN);
    t.frame();
    EXPECT_EQ(2, menu()->selection);
    t.frame(PAD_START);
    t.frame();
    EXPECT_EQ(5, LANGUAGE);
}

TEST_F(CountrySelect, ThePatternDriftsAPixelEverySecondUpdateAndWraps) {
    Timeline t(&scene);
    std::vector<int32_t> xs;
    for (int i = 0; i < 200; i++) {
        t.frame();
        for (const Packet& p : scene.sprites(CNTY_SEL_LAYER, qzktest::FS_COUNTRY))
            if (p.frame == 0) {
                EXPECT_EQ(p.x, p.y);
                xs.push_back(p.x);
            }
    }
    ASSERT_GE(xs.size(), 195u);
    EXPECT_EQ(0, xs[0]);
    EXPECT_EQ(1, xs[1]);  // scroll 2 on the second update
    // The position is half the scroll count: 96 positions of two updates each make 192. Sample 190
    // is 95 and sample 191 is 0 again, so 195 samples or more hold the one wrap, and 200 updates
    // are too few for a second.
    int wraps = 0;
    for (size_t i = 1; i < xs.size(); i++) {
        if (xs[i] < xs[i - 1]) {
            EXPECT_EQ(95, xs[i - 1]);
            EXPECT_EQ(0, xs[i]);
            wraps++;
        } else {
            EXPECT_LE(xs[i] - xs[i - 1], 1);
        }
    }
    EXPECT_EQ(1, wraps);  // every 192 updates
}

TEST_F(CountrySelect, TheCursorFlashesFortyTwoTicksAndASlowFrameCountsFour) {
    Timeline t(&scene);
    ASSERT_TRUE(waitInput(t));
    t.frame(PAD_START);
    std::vector<int32_t> rows;
    for (int i = 0; i < 50; i++) {
        t.frame();
        for (const Packet& p : scene.sprites(CNTY_SEL_LAYER, qzktest::FS_COUNTRY))
            if (p.frame == 4) rows.push_back(p.clutRow);
    }
    // These are 41 rows, 3 + 4 + 4 + 30, as collecting starts after the frame that pressed Start.
    // The loop's 50 frames outlast them, so a flash that ran on too long would show up as extra
    // rows.
    std::vector<int32_t> want(3, 8);
    want.insert(want.end(), 4, 9);
    want.insert(want.end(), 4, 10);
    want.insert(want.end(), 30, 11);
    EXPECT_EQ(want, rows) << "flash rows, one per update from the Start update on";

    AnimState anim{0, 4};
    // GFX is shared by the whole program, so the frame time hook must be put back before the test
    // ends.
    int32_t (*saved)() = GFX.funcs.getFrameTime;
    GFX.funcs.getFrameTime = [] { return 9; };
    // The expected 9 is the second flash row, not the nine ticks: four ticks use up the first
    // entry and move the index on by just one.
    EXPECT_EQ(9, CNTY_SEL_stepAnimation(&anim, CNTY_SEL_cursorFlash, 0)) << "nine ticks count as four";
    EXPECT_EQ(1, anim.index);
    GFX.funcs.getFrameTime = saved;
}

TEST_F(CountrySelect, TheFadeSubtractsAGreyQuadAndLeavesOnlyTheBackgroundColour) {
    Timeline t(&scene);
    watchAll(t);
    ASSERT_TRUE(waitInput(t));
    t.frame(PAD_START);
    for (int i = 0; i < 60 && !(child(CNTY_CHILD_BACKGROUND) && child(CNTY_CHILD_BACKGROUND)->state == 2); i++)
        t.frame();
    std::vector<int32_t> levels;
    for (int i = 0; i < 32; i++) {
        std::vector<Packet> ps = scene.packets(CNTY_SEL_LAYER);
        for (size_t k = 0; k < ps.size(); k++) {
            // Masking the lowest bit accepts both 0x2A and 0x2B, the semi-transparent flat quads.
            // The 0xE1 packet sets the blend mode for what is drawn after it, so it has to come
            // directly before the quad.
            if (ps[k].depth != 0 || (ps[k].code & 0xFE) != 0x2A) continue;
            levels.push_back(ps[k].r);
            ASSERT_GT(k, 0u);
            EXPECT_EQ(0xE1, ps[k - 1].code) << "the blend word is drawn first";
        }
        t.frame();
    }
    // Watching 32 frames for 30 quads also proves that the fade stops. Whole-number division gives
    // 0, 8, 17 and so on up to 246 for step 29; the full 255 belongs to step 30, which draws no
    // quad.
    ASSERT_EQ(30u, levels.size());
    for (int32_t i = 0; i < 30; i++) EXPECT_EQ(i * 255 / 30, levels[(size_t)i]) << i;
    EXPECT_EQ(255, CNTY_SEL_getFadeLevel(30));
    for (const Packet& p : scene.sprites(CNTY_SEL_LAYER, qzktest::FS_COUNTRY))
        EXPECT_NE(0, p.frame) << "the pattern is no longer drawn";
}

}  // namespace
