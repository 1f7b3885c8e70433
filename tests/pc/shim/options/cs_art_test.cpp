// The options screen with its window art read from a synthetic disc: the
// sheet's frame 22 and the font archive give the panel and its palette, the
// fixture font's cursor icons give the cursor; the art lease is taken and
// given back, and the panel is drawn from the art, not as polygons.
#include "pc/cs_screen.h"

#include "engine/file.h"
#include "engine/text.h"
#include "fixtures/env_scope.h"
#include "fixtures/text/font_fixture.h"
#include "libgpu.h"
#include "pc/cs_nav.h"
#include "pc/cs_rows.h"
#include "pc/menu_art.h"
#include "shared/le_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

enum { IMG_W = 64, IMG_H = 256, PANEL_CLUT_COL = 32, PANEL_CLUT_ROW = 100 };

uint16_t rgb15(int r, int g, int b) { return uint16_t((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10); }
const uint16_t GREEN = rgb15(8, 248, 8);

// Font image pixel (x, y) of image i: the panel's corner block is texel index
// 1 everywhere; the rest a pattern that names its place.
uint16_t fontPixel(int i, int x, int y) {
    if (i == 0 && x < 8 && y < 32) return 0x1111;
    if (i == 0 && y == PANEL_CLUT_ROW && x >= PANEL_CLUT_COL && x < PANEL_CLUT_COL + 16)
        return x == PANEL_CLUT_COL + 1 ? GREEN : uint16_t(0x0400 + x);
    return uint16_t(0x2000 * (i + 1) + y * 8 + x % 8 + 1);
}

// Disc file 646: a sheet whose frame 22 holds a small part and the 32 x 32
// panel at (0,0) with its palette at column 32, row 100 of the font image.
std::vector<uint8_t> sheetFile() {
    std::vector<uint8_t> b(2048, 0);
    leSet32(&b[0], 4);
    const size_t blk = 4;
    leSet32(&b[blk], 16);
    leSet32(&b[blk + 4], 60);
    leSet32(&b[blk + 8], 70);
    leSet32(&b[blk + 12], 80);
    b[blk + 60] = 7;
    b[blk + 61] = 22;
    b[blk + 62] = 255;
    leSet16(&b[blk + 70], 1);
    leSet16(&b[blk + 80], 2);
    leSet16(&b[blk + 92], 1);
    const int parts[2][6] = {{1, 2, 10, 10, 3, 4}, {0, 0, 32, 32, PANEL_CLUT_COL, PANEL_CLUT_ROW}};
    for (int p = 0; p < 2; p++)
        for (int k = 0; k < 6; k++) leSet16(&b[blk + 16 + 14 * p + 2 * k], parts[p][k]);
    return b;
}

// Disc file 647: an archive of two plain 64 x 256 TIMs (the font's pages).
std::vector<uint8_t> fontFile() {
    const size_t timSize = 8 + 12 + size_t(IMG_W) * IMG_H * 2;
    std::vector<uint8_t> b(12 + 2 * timSize, 0);
    leSet32(&b[0], 4);
    for (int i = 0; i < 2; i++) {
        size_t at = 12 + i * timSize;
        leSet32(&b[4 + 4 * i], uint32_t(at - 4));
        leSet32(&b[at], 16);
        leSet32(&b[at + 4], 2);
        leSet32(&b[at + 8], uint32_t(12 + IMG_W * IMG_H * 2));
        leSet16(&b[at + 16], IMG_W);
        leSet16(&b[at + 18], IMG_H);
        for (int y = 0; y < IMG_H; y++)
            for (int x = 0; x < IMG_W; x++) leSet16(&b[at + 20 + (size_t(y) * IMG_W + x) * 2], fontPixel(i, x, y));
    }
    b.resize((b.size() + 2047) / 2048 * 2048, 0);
    return b;
}

std::vector<uint8_t> gSheet, gFont;

const std::vector<uint8_t>* fileOf(int32_t f) {
    return f == FONT_SHEET_FILE ? &gSheet : f == FONT_IMAGE_FILE ? &gFont : nullptr;
}
int fakeExists(int32_t f) { return fileOf(f) != nullptr; }
int32_t fakeCount(int32_t f) { return fileOf(f) ? int32_t(fileOf(f)->size() / 2048) : 0; }
int32_t fakeSector(int32_t) { return 0; }
void fakePos(int32_t, int32_t, CdlLOC*) {}
void fakeRead(int32_t f, int32_t offset, int32_t count, void* buffer, int32_t* done) {
    const std::vector<uint8_t>* d = fileOf(f);
    if (d) memcpy(buffer, d->data() + size_t(offset) * 2048, size_t(count) * 2048);
    if (done) *done = 1;
}

uint16_t px(int x, int y) {
    uint16_t p = 0;
    GR_ReadVRAM(&p, x, y, 1, 1);
    return p;
}

class CsArt : public ::testing::Test {
  protected:
    qzktest::EnvScope art{"QZK_MENU_ART", nullptr};
    FileTableFuncs savedTable{};
    void (*savedRead)(int32_t, int32_t, int32_t, void*, int32_t*) = nullptr;
    void SetUp() override {
        gSheet = sheetFile();
        gFont = fontFile();
        savedTable = FILE_TABLE;
        savedRead = CD_READER.read;
        FILE_TABLE = FileTableFuncs{fakeExists, fakeCount, fakeSector, fakePos};
        CD_READER.read = fakeRead;
        ASSERT_EQ(installFontFixture(), 0);
        csWidgetsClear();
        csReset();
        artReset();
        clear();
    }
    void TearDown() override {
        csClose();
        controlsScreenDraw();
        csReset();
        csWidgetsClear();
        artReset();
        FILE_TABLE = savedTable;
        CD_READER.read = savedRead;
        clear();
    }
    static void clear() {
        RECT r = {0, 0, 320, 240};
        ClearImage(&r, 0, 0, 0);
        DrawSync(0);
    }
};

TEST_F(CsArt, TheWindowArtIsReadAndDrawnThenItsLeaseGivenBack) {
    RECT block = {ART_X, ART_Y, ART_W, ART_H};
    ClearImage(&block, 0, 0, 0);
    uint16_t game = 0x0ACE;
    RECT spot = {ART_X + 3, ART_Y + 20, 1, 1};
    LoadImage(&spot, &game);
    DrawSync(0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(artReady());
    csOpen();
    controlsScreenDraw();
    EXPECT_TRUE(leaseHeld(LEASE_ART));
    // Frame 1 draws only the window, 28 wide from x 146: the panel texels are
    // all index 1 of the panel palette, so the window is that green.
    EXPECT_EQ(px(160, 120), GREEN) << "panel quads from the art";
    EXPECT_NE(px(146, 2), rgb15(184, 208, 255)) << "no polygon edge";
    // The palettes sit in their rows of the borrowed block.
    for (int c = 0; c < 16; c++) {
        EXPECT_EQ(px(ART_X + c, int(ART_Y) + ART_PANEL_CLUT_ROW), fontPixel(0, PANEL_CLUT_COL + c, PANEL_CLUT_ROW)) << c;
        const Glyph& icon = FONT.styles[1].icons[69];
        EXPECT_EQ(px(ART_X + c, int(ART_Y) + ART_CURSOR_CLUT_ROW), fontPixel(icon.clutX / 64, icon.clutX % 64 + c, icon.clutY))
            << c;
    }
    // The cursor's first frame: the fixture icon 0x8185 (row 70) from page 1.
    const Glyph& g = FONT.styles[1].icons[69];
    for (int r = 0; r < g.h; r++)
        EXPECT_EQ(px(ART_X, ART_Y + 44 + r), fontPixel(1, g.u / 4, g.v + r)) << r;
    const MfCursorFrame* f = artCursor(0);
    EXPECT_EQ(f->v, 128 + 44);
    EXPECT_EQ(f->h, g.h);
    for (int k = 0; k < 9; k++) controlsScreenDraw();
    csClose();
    controlsScreenDraw();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(leaseHeld(LEASE_ART));
    EXPECT_EQ(px(ART_X + 3, ART_Y + 20), game) << "the game's pixel given back";
    EXPECT_NE(err.find("menu: window art read from the disc (the sheet is NOT in the game's file cache)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("menu: window art borrows VRAM (1008,128) 16x64, 1 halfwords of the game's kept for the close\n"),
              std::string::npos)
        << err;
}

TEST_F(CsArt, ABrokenPanelPartKeepsThePolygonFrame) {
    leSet16(&gSheet[4 + 16 + 14 + 6], 60);  // the panel 60 high: too tall for the block
    testing::internal::CaptureStderr();
    EXPECT_FALSE(artReady());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("menu: the window art could not be read from the disc, the polygon frame stays\n"),
              std::string::npos);
}

}  // namespace
