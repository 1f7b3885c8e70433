// The options screen drawn by the software drawing unit, frame by frame:
// the opening widening, the polygon look, the fixture font's glyphs, the
// borrowed video memory given back, and no allocation per frame.
#include "pc/cs_screen.h"

#include "fixtures/env_scope.h"
#include "fixtures/text/font_fixture.h"
#include "libgpu.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/menu_art.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <vector>

namespace {

// Reads one 16-bit pixel back from video memory. After clear() an untouched screen pixel reads 0.
uint16_t screenPx(int x, int y) {
    uint16_t p = 0;
    GR_ReadVRAM(&p, x, y, 1, 1);
    return p;
}

// Red takes the low five bits, then green, then blue. (184, 208, 255) becomes 23, 26 and 31, which
// packs to 23 + 832 + 31744 = 32599.
uint16_t screenRgb15(int r, int g, int b) { return uint16_t((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10); }

class CsScreen : public ::testing::Test {
  protected:
    // As a member it is constructed before SetUp() and destroyed after TearDown(), so it spans
    // both calls of artReset().
    qzktest::EnvScope art{"QZK_MENU_ART", "0"};
    void SetUp() override {
        csWidgetsClear();
        csReset();
        artReset();
        clear();
    }
    void TearDown() override {
        csClose();
        // The close is completed by the next draw: the tests below likewise check the leases and
        // the frame count only after drawing once more.
        controlsScreenDraw();
        csReset();
        csWidgetsClear();
        artReset();
        clear();
    }
    static void clear() {
        RECT r = {0, 0, 320, 240};
        ClearImage(&r, 0, 0, 0);
        // Waits for the drawing unit to finish, so a later read does not see the old pixels.
        DrawSync(0);
    }
};

TEST_F(CsScreen, NineFramesOfAWideningWindowThenTheScreen) {
    testing::internal::CaptureStderr();
    csOpen();
    for (int f = 1; f <= 10; f++) {
        // Wiping the screen before each frame makes a nonzero pixel the work of that frame alone.
        clear();
        controlsScreenDraw();
        // Frame 1 gives 409 * 288 / 4096 = 28 and a left edge of 146; frame 9 gives 258 and 31.
        // The formula would yield 287 on frame 10, so the full 288 is set outright.
        int w = f < 10 ? 409 * f * 288 / 4096 : 288;
        int left = (288 - w) / 2 + 16;
        EXPECT_EQ(screenPx(left + w / 2, 120) != 0, true) << f;
        if (f < 10) {
            // The pixel just outside the left edge must still be empty, which catches a window
            // that is wider than expected.
            EXPECT_EQ(screenPx(left - 1, 120), 0) << f;
            EXPECT_LE(csDrawCount(), 11) << "only the window on frame " << f;
        } else {
            EXPECT_GT(csDrawCount(), 40) << "tabs, rows and help on the tenth";
            EXPECT_EQ(screenPx(100, 2), screenRgb15(184, 208, 255)) << "the polygon frame's top edge";
        }
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("menu: the window art could not be read from the disc, the polygon frame stays\n"),
              std::string::npos);
    EXPECT_EQ(csDrawFramesOpen(), 10);
    csClose();
    controlsScreenDraw();
    EXPECT_EQ(csDrawFramesOpen(), 0) << "every opening replays the widening";
}

TEST_F(CsScreen, AGameWriteIntoTheBorrowedAtlasSurvivesTheClose) {
    uint16_t before = 0x1234;
    RECT one = {961, 5, 1, 1};
    // (961,5) lies inside the 56x126 area at (960,0) that the icon atlas borrows. Writing it
    // before the opening gives the close something to put back.
    LoadImage(&one, &before);
    testing::internal::CaptureStderr();
    csOpen();
    controlsScreenDraw();
    EXPECT_TRUE(leaseHeld(LEASE_ICONS));
    EXPECT_FALSE(leaseHeld(LEASE_ART)) << "no art, no art lease";
    EXPECT_NE(screenPx(961, 5), before) << "the atlas is in place";
    uint16_t game = 0x0BAD;
    // (1000,100) is also inside the borrowed area but is written while the screen is open, so
    // giving the memory back must not replace it with the older contents.
    RECT other = {1000, 100, 1, 1};
    LoadImage(&other, &game);
    controlsScreenDraw();
    csClose();
    controlsScreenDraw();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(leaseHeld(LEASE_ICONS));
    EXPECT_EQ(screenPx(961, 5), before);
    EXPECT_EQ(screenPx(1000, 100), game) << "written while open, kept over the close";
    EXPECT_NE(err.find("menu: icon atlas borrows VRAM (960,0) 56x126, "), std::string::npos) << err;
}

TEST_F(CsScreen, OpenFramesAllocateNothing) {
    csOpen();
    // Twelve frames go past the ten of the opening, so whatever is set up once is done before the
    // heap is measured.
    for (int f = 0; f < 12; f++) controlsScreenDraw();
    // uordblks is the number of heap bytes in use, so memory kept by any of the next frames would
    // raise it.
    size_t before = mallinfo2().uordblks;
    for (int f = 0; f < 50; f++) {
        // Frames 0, 7, 14 and so on to 49 change the tab, 8 in all; the other 42 move the cursor
        // down.
        csAct(f % 7 == 0 ? CS_ACT_NEXT_TAB : CS_ACT_DOWN);
        controlsScreenDraw();
    }
    EXPECT_EQ(mallinfo2().uordblks, before);
}

TEST_F(CsScreen, LabelsAreTheFixtureFontsGlyphsInTheirPalette) {
    ASSERT_EQ(installFontFixture(), 0);
    std::vector<uint16_t> image;
    FontLayout layout;
    buildFontFixture(&layout, &image);
    RECT font = {320, 0, FONT_FIXTURE_WIDTH, FONT_FIXTURE_HEIGHT};
    LoadImage(&font, image.data());
    // Palette 0 of style 1: index 7 is the ink.
    std::vector<uint16_t> clut(16, 0);
    clut[7] = screenRgb15(200, 40, 40);
    RECT c = {320 + FONT_CLUT_X, layout.glyphs[0][0].clutY, 16, 1};
    LoadImage(&c, clut.data());
    csSetTab(0);
    csOpen();
    // The rows are drawn only from the tenth frame on, so fewer draws would leave no label to
    // compare.
    for (int f = 0; f < 10; f++) controlsScreenDraw();
    // Row 1 of the Controls tab, "Down", not under the cursor: its first glyph
    // at (44 + dx, 52 + dy), inked where the fixture inks the cell.
    const Glyph& d = FONT.styles[1].glyphs[10 + 'D' - 'A'];
    // The next glyph starts one advance on: only the columns before it are D's.
    int inked = 0, matched = 0;
    for (int r = 0; r < d.h; r++) {
        for (int col = 0; col < d.advance; col++) {
            int tx = d.page * 256 + d.u + col, ty = d.v + r;
            // Four 4-bit texels share one 16-bit word, the leftmost in the lowest bits. For tx = 6
            // that is word 1 of the line, shifted right by 8.
            int index = (image[size_t(ty) * FONT_FIXTURE_WIDTH + tx / 4] >> (tx % 4 * 4)) & 15;
            uint16_t got = screenPx(44 + d.dx + col, 52 + d.dy + r);
            if (index == 7) {
                inked++;
                matched += got == clut[7];
            } else {
                // Texels other than ink may show whatever the panel has behind them, so it is
                // enough that they differ from the ink colour.
                matched += got != clut[7];
            }
        }
    }
    // Guards against an empty cell, where no ink on either side would make every texel match.
    EXPECT_GT(inked, 4);
    EXPECT_EQ(matched, d.advance * d.h);
    // The font lies to the right of the 320 columns that clear() wipes, so it and its palette are
    // removed here for the next test.
    RECT blank = {320, 0, FONT_FIXTURE_WIDTH, FONT_FIXTURE_HEIGHT};
    ClearImage(&blank, 0, 0, 0);
    ClearImage(&c, 0, 0, 0);
}

}  // namespace
