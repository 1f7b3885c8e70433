// Fitted menu windows over the synthetic font: the squeeze, the grid budget,
// the equipment shift and the shops' widened title frames.
#include "pc/text_fit.h"

#include "engine/heap.h"
#include "engine/sprite.h"
#include "engine/task.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/text/font_fixture.h"
#include "pc/ext_tables.h"
#include "pc/text_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Windows and sprites must use the same layer that SetUp registers, since the tests read their
// packets from it.
const int32_t LAYER = 0x2000;

// Sets up the synthetic font, a packet layer and the fit switches for each test, and takes them
// down again. Windows are made through the menu hooks, as fitting is attached there, and a
// window's task has to run once before its scale or position changes.
class TextFitWindow : public ::testing::Test {
protected:
    Layer* layer = nullptr;
    // TearDown kills each window listed here, so a test that kills one itself must also take it
    // off the list.
    std::vector<TextWindow*> windows;

    void SetUp() override {
        ASSERT_EQ(installFontFixture(), 0);
        layer = packetTestLayer(LAYER);
        ASSERT_NE(layer, nullptr);
        // Fitting is on by default in these tests; a test that wants it off or wants a grid calls
        // switches again before it makes its windows.
        switches("scale", nullptr, nullptr);
    }
    void TearDown() override {
        // The windows go first, while the layer they draw on still exists.
        for (TextWindow* w : windows) TASK_REGISTRY.funcs.kill(&w->task);
        packetTestTearDown();
        switches(nullptr, nullptr, nullptr);
    }
    // A null value unsets the variable. The reset has to come after the environment has changed,
    // so that the next read of the switches sees the new values.
    void switches(const char* fit, const char* grid, const char* seed) {
        const char* names[3] = {"QZK_TEXT_FIT", "QZK_TEXT_FIT_GRID", "QZK_TEXT_FIT_SEED"};
        const char* values[3] = {fit, grid, seed};
        for (int i = 0; i < 3; i++)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        tdTextSwitchesReset();
    }
    // A window made through a menu's hook, holding n glyphs of code 0x30.
    TextWindow* window(TextWindow* (*hook)(int16_t, int16_t, int16_t, int16_t), int16_t x, int16_t y, int n) {
        TextWindow* w = hook(LAYER, 1, x, y);
        EXPECT_NE(w, nullptr);
        windows.push_back(w);
        std::vector<uint8_t> text(size_t(n), 0x30);
        text.push_back(0);
        textWindowSetText(w, text.data());
        w->visible = 1;
        return w;
    }
    // The natural width of the text, measured without the window's scale, so it gives the same
    // answer before and after a squeeze.
    int width(TextWindow* w) { return measureText(&w->text[0], w->style, 0); }
    void run(TextWindow* w) {
        packetTestEndFrame(layer);
        hostRunTaskOnce(&w->task);
    }
};

TEST_F(TextFitWindow, LongNamesAreSqueezedTowardTheirLeftEdge) {
    TextWindow* w = window(pcFitWin_ishop_list, 55, 40, 40);
    int wide = width(w);
    // Guards the test itself: if the font made 40 glyphs fit in 105, nothing would be squeezed and
    // the checks below would mean nothing.
    ASSERT_GT(wide, 105);
    run(w);
    EXPECT_EQ(w->scaled, 1);
    EXPECT_EQ(w->scale.vx, tfScale(wide, 105));
    EXPECT_EQ(w->scale.vy, 4096);
    // The pivot is the window's own position, so the text shrinks toward its left edge and the
    // start of the name stays in place.
    EXPECT_EQ(w->pivotX, 55);
    EXPECT_EQ(w->pivotY, 40);
    EXPECT_EQ(fitFind(w)->lastW, wide);

    switches(nullptr, nullptr, nullptr);
    TextWindow* plain = window(pcFitWin_ishop_list, 55, 60, 40);
    run(plain);
    EXPECT_EQ(plain->scaled, 0);
    // With the switch off the window still has its record, but at full scale.
    EXPECT_EQ(fitFind(plain)->lastScale, 4096);
}

TEST_F(TextFitWindow, GridBudgetOnlyWhereTheRuleAllowsIt) {
    switches("scale", "90", nullptr);
    EXPECT_EQ(fitFind(window(pcFitWin_ishop_list, 55, 0, 1))->budget, 90);
    EXPECT_EQ(fitFind(window(pcFitWin_fmenu_items, 56, 0, 1))->budget, 90);
    EXPECT_EQ(fitFind(window(pcFitWin_ishop_list, 186, 0, 1))->budget, 105);
    EXPECT_EQ(fitFind(window(pcFitWin_fmenu_items, 187, 0, 1))->budget, 105);
    // This screen has no budget at x 55, so the hook makes a plain window: there is no record, and
    // the engine's own update function stays in place.
    TextWindow* none = window(pcFitWin_fmenu_iscreen, 55, 0, 1);
    EXPECT_EQ(fitFind(none), nullptr);
    EXPECT_EQ(none->task.update, updateTextWindow);
}

TEST_F(TextFitWindow, ItemScreenSeedsTheTestBag) {
    switches("scale", nullptr, "1");
    *pcItemCountRef(74) = 0;
    // Only making the window can raise the count from the 0 set above.
    window(pcFitWin_fmenu_iscreen, 20, 0, 1);
    EXPECT_EQ(*pcItemCountRef(74), 1);
}

TEST_F(TextFitWindow, EquipmentWindowsMoveRightForTheWidestName) {
    TextWindow* first = window(pcFitWin_fmenu_equip, 160, 75, 2);
    TextWindow* second = window(pcFitWin_fmenu_equip, 160, 91, 40);
    TextWindow* right = window(pcFitWin_fmenu_equip, 269, 75, 1);
    // The window at 269 has no budget of its own. It has a record because it must move, by a shift
    // taken from the name windows at 160.
    EXPECT_EQ(fitFind(right)->budget, 0);
    // A hidden name does not count, so the short first name alone decides the shift.
    second->visible = 0;
    run(right);
    EXPECT_EQ(right->x, 269 + tfEquipShift(width(first)));
    second->visible = 1;
    run(right);
    ASSERT_GT(width(second), 106);
    // Any name of 106 or wider gives the full shift of 10, hence 269 + 10.
    EXPECT_EQ(right->x, 279);
    // A name window that is gone is not read.
    TASK_REGISTRY.funcs.kill(&second->task);
    // Already killed, so it must leave the list before TearDown.
    windows.erase(windows.begin() + 1);
    run(right);
    EXPECT_EQ(right->x, 269 + tfEquipShift(width(first)));
}

TEST_F(TextFitWindow, ShopTitleFrameWidensToItsText) {
    TextWindow* title = window(pcFitWin_ishop_shop, 29, 10, 40);
    int titleWidth = width(title);
    // At 118 and below the frame would have its smallest width, and the test would not show that
    // it follows the text.
    ASSERT_GT(titleWidth, 118);
    run(title);
    // Running the window's task records the title's width, which the sprite hook needs later, so
    // run comes before the first draw.
    EXPECT_EQ(fitTitleWidth(0), titleWidth);

    // A frame of four pieces: a left cap 8 wide, the 16-wide middle part twice, and a right cap 8
    // wide.
    std::vector<uint8_t> sheet = buildSpriteSheet(
        {{0, 0, 8, 16, 0, 0, 0}, {8, 0, 16, 16, 0, 0, 0}, {24, 0, 8, 16, 0, 0, 0}},
        {{1, 0, -1, {{0, 0, 0}, {1, 8, 0}, {1, 24, 0}, {2, 40, 0}}}});
    SpriteDrawer drawer;
    pcFitSprite_ishop(&drawer);
    spriteDrawerSetTexture(320, 0);
    spriteDrawerSetLayerId(LAYER, 1);
    // Ends the frame first, so the count covers only the packets of this one draw.
    auto sprites = [&](int x) {
        packetTestEndFrame(layer);
        drawer.draw(sheet.data(), 1, x, 50);
        return packetsWithCode(packetChain(layer, 1), 0x64).size();
    };
    int want = tfTitleFrameW(titleWidth);
    int xs[8];
    size_t tiles = size_t(tfFrameTiles(want, 8, 16, xs, 8));
    // The repeated middle tiles plus the two caps.
    EXPECT_EQ(sprites(22), tiles + 2);
    EXPECT_EQ(sprites(23), 4u);  // another position: the frame as it is

    // A title that fits leaves the frame alone.
    textWindowSetText(title, reinterpret_cast<const uint8_t*>("\x30\x30"));
    run(title);
    // Two glyphs need no wider frame, so the same position draws the four original pieces again.
    EXPECT_EQ(sprites(22), 4u);
}

}  // namespace
