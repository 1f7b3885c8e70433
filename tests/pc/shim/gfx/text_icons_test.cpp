/*
 * Checks how the four face-button glyphs of the game's font are swapped for icons that suit the
 * player's input device. A plan picks four cells of the icon sheet from device, setting and
 * bindings; the build step reduces them to texels with one shared palette, and packing puts four
 * texels into a halfword. The frame tests then run the whole path against video memory and count
 * the uploads. Icon sheet, bindings, device and video memory are global, so tests that change them
 * have to put them back.
 */
#include "pc/text_icons.h"

#include "kit_record.h"
#include "libgpu.h"
#include "libpad.h"
#include "pc/bindings.h"
#include "pc/movie_video.h"
#include "pc/plog.h"
#include "pc/input_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the family before the setting, while textIconPlan and PlanCase have the setting first;
// mixing them up still compiles.
void setDevice(int device, int family, int setting) {
    inputDeviceSet(device, family);
    inputIconSettingSet(setting);
}

// One row of the plan table. cells lists the expected sheet cells with Cross first, and own is the
// expected return value, 1 when the game's own glyphs can stay.
struct PlanCase {
    const char* name;
    int lastDevice, setting, family;
    int keyCross;   // scancode bound to Cross, or -1 to keep the default
    int padCross;   // controller code bound to Cross, or -1 to keep the default
    int cells[4];
    int own;
};

// Cells 8 to 11 go with the game's own glyphs. Binding Cross to scancode 20 changes only the first
// cell to 28, but that is enough to turn own to 0. An axis or the guide button has no icon of its
// own, so Cross keeps cell 0.
TEST(TextIconPlan, CellsPerDeviceAndFamily) {
    const PlanCase cases[] = {
        {"default keys", 0, 0, 0, -1, -1, {8, 9, 10, 11}, 1},
        {"default keys, a controller seen", 0, 0, 1, -1, -1, {0, 1, 2, 3}, 0},
        {"cross on Q", 0, 0, 0, 20, -1, {28, 9, 10, 11}, 0},
        {"cross on Q, forced xbox", 0, 1, 0, 20, -1, {0, 1, 2, 3}, 0},
        {"xbox controller", 1, 0, 1, -1, -1, {0, 1, 2, 3}, 0},
        {"switch controller", 1, 0, 3, -1, -1, {4, 5, 6, 7}, 0},
        {"generic controller", 1, 0, 0, -1, -1, {8, 9, 10, 11}, 1},
        {"forced playstation", 1, 2, 1, -1, -1, {8, 9, 10, 11}, 1},
        {"cross on an axis", 1, 0, 1, -1, PSYX_PAD_AXIS + 2, {0, 1, 2, 3}, 0},
        {"cross on the shoulder", 1, 0, 1, -1, 9, {16, 1, 2, 3}, 0},
        {"cross on the guide button", 1, 0, 1, -1, 5, {0, 1, 2, 3}, 0},
    };
    for (const PlanCase& c : cases) {
        InputCfg cfg;
        // Starts from the defaults each time, so a row differs from them in the Cross binding at
        // most.
        inputCfgDefaults(&cfg);
        if (c.keyCross >= 0) *inputCfgSlot(&cfg, INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS) = c.keyCross;
        if (c.padCross >= 0) *inputCfgSlot(&cfg, INPUT_DEV_PAD, INPUT_BTN_CROSS) = c.padCross;
        int cells[4];
        EXPECT_EQ(textIconPlan(c.lastDevice, c.setting, c.family, &cfg, cells), c.own) << c.name;
        EXPECT_EQ(std::vector<int>(cells, cells + 4), std::vector<int>(c.cells, c.cells + 4)) << c.name;
    }
    EXPECT_EQ(textIconButton(0), INPUT_BTN_CROSS);
    EXPECT_EQ(textIconNumber(3), 52);
    // Only the indices 0 to 3 exist; on either side of them the answer is -1.
    EXPECT_EQ(textIconNumber(4), -1);
    EXPECT_EQ(textIconButton(-1), -1);
}

// Draws pixel i (0-143) of the 12 x 12 icon of a cell into the sheet.
void sheetPixel(int cell, int i, uint16_t colour) {
    // A cell is 14 x 14 and loses rows and columns 3 and 10 to become 12 x 12. Pixel 15 of cell 5
    // is column 3, row 1 of the icon, so it goes to x = 14 + 4 and y = 14 + 1.
    static const int src[12] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13};
    int x = 14 * (cell % 4) + src[i % 12], y = 14 * (cell / 4) + src[i / 12];
    PROMPT_ATLAS[y * PROMPT_ATLAS_W + x] = colour;
}

// A palette has 16 entries and entry 0 stays 0, which leaves room for 15 colours. The two rarest,
// 16 and 17, must give way and become 15, the closest red that is left.
TEST(TextIconBuild, SeventeenColoursMergeIntoTheirNearest) {
    memset(PROMPT_ATLAS, 0, sizeof PROMPT_ATLAS);
    // Colours 1-17 (red only): 1-15 common, 16 twice, 17 once, in that order.
    for (int i = 0; i < 141; i++) sheetPixel(5, i, uint16_t(1 + i % 15));
    sheetPixel(5, 141, 16);
    sheetPixel(5, 142, 16);
    sheetPixel(5, 143, 17);
    // Row and column 3 of a cell are dropped.
    PROMPT_ATLAS[3 * PROMPT_ATLAS_W + 14 + 0] = 0x7FFF;
    PROMPT_ATLAS[0 * PROMPT_ATLAS_W + 14 + 3] = 0x7C00;
    // Beside the real cell 5 come one past the last cell, one negative and one that is blank; all
    // three must give empty glyphs.
    const int cells[4] = {5, 36, -1, 7};
    TextIconSet set;
    textIconBuild(cells, &set);
    EXPECT_EQ(set.clut[0], 0);
    for (int k = 1; k <= 15; k++) EXPECT_EQ(set.clut[k], k) << k;
    for (int i = 0; i < 141; i++) ASSERT_EQ(set.px[0][i], 1 + i % 15) << i;
    for (int i = 141; i < 144; i++) EXPECT_EQ(set.px[0][i], 15) << i;
    for (int g = 1; g < 4; g++)
        for (int i = 0; i < 144; i++) ASSERT_EQ(set.px[g][i], 0) << g;
    // The sheet is global, so it is built anew for the tests that follow.
    promptAtlasBuild();
}

TEST(TextIconPack, LeftmostPixelInTheLowNibble) {
    uint8_t px[144];
    for (int i = 0; i < 144; i++) px[i] = uint8_t(i);
    uint16_t out[36];
    textIconPack(px, out);
    EXPECT_EQ(out[0], 0x3210);
    EXPECT_EQ(out[1], 0x7654);
    EXPECT_EQ(out[3], 0xFEDC);
    // Texels 16 to 19 hold 0x10 to 0x13, so this also shows that only the low four bits of each
    // are used.
    EXPECT_EQ(out[4], 0x3210);
}

class TextIconsFrame : public ::testing::Test {
protected:
    // Four glyphs of 36 halfwords (3 wide, 12 high), then eight palettes of 16 colours. put and
    // region use the same order, so whole images can be compared.
    std::vector<uint16_t> font = std::vector<uint16_t>(4 * 36 + 8 * 16);
    std::vector<uint16_t> saved;  // the region before the test

    void SetUp() override {
        textIconsReset();
        hostVideoDisable();
        memset(PROMPT_ATLAS, 0, sizeof PROMPT_ATLAS);
        // Gives cell n the two colours n + 1 and n + 2 in turn, so a texel read back tells which
        // cell it came from.
        for (int cell = 0; cell < 36; cell++)
            for (int i = 0; i < 144; i++) sheetPixel(cell, i, uint16_t(cell + 1 + (i & 1)));
        InputCfg cfg;
        inputCfgApply(inputCfgDefaults(&cfg));
        // Must come before loadFont, which overwrites the same area.
        saved = region();
        loadFont(1);
    }
    // Runs even when a test stops at an ASSERT, so recording, movie and trace settings are
    // switched off here and not only in the tests.
    void TearDown() override {
        InputCfg cfg;
        inputCfgApply(inputCfgDefaults(&cfg));
        put(saved);
        textIconsReset();
        setDevice(0, 0, 0);
        promptAtlasBuild();
        hostVideoDisable();
        kitRecordStop();
        plogSetSettings(0, "");
    }
    RECT cell(int g) {
        // A halfword holds four texels, hence u / 4 and a width of 3 for 12 texels. A texture page
        // is 64 halfwords wide.
        const TextIconSite& s = TEXT_ICON_SITES[g];
        return RECT{short(320 + 64 * s.page + s.u / 4), short(s.v), 3, 12};
    }
    // A font image of the game in the cells and palettes: seed picks its texels.
    void loadFont(int seed) {
        for (size_t i = 0; i < font.size(); i++) font[i] = uint16_t(seed * 977 + i * 31);
        font[4 * 36] = 0;
        put(font);
    }
    void put(std::vector<uint16_t>& image) {
        for (int g = 0; g < 4; g++) {
            RECT r = cell(g);
            LoadImage(&r, image.data() + g * 36);
        }
        RECT c{368, 224, 16, 8};
        LoadImage(&c, image.data() + 4 * 36);
    }
    std::vector<uint16_t> region() {
        std::vector<uint16_t> out(font.size());
        for (int g = 0; g < 4; g++) {
            RECT r = cell(g);
            GR_ReadVRAM(out.data() + g * 36, r.x, r.y, r.w, r.h);
        }
        GR_ReadVRAM(out.data() + 4 * 36, 368, 224, 16, 8);
        return out;
    }
    // Runs exactly one frame and counts its image uploads, so each call also moves the state on. A
    // full change gives 12: four glyphs and eight palette rows.
    int uploads() {
        kitRecordStart();
        textIconsFrame();
        int n = 0;
        for (int i = 0; i < kitRecordCount(); i++) n += strncmp(kitRecordLine(i), "LoadImage", 9) == 0;
        kitRecordStop();
        return n;
    }
};

TEST_F(TextIconsFrame, OwnIconsLeaveVideoMemoryUntouched) {
    EXPECT_EQ(uploads(), 0);
    // A controller is in use, but setting 2 asks for the icons that the font already has.
    setDevice(1, 1, 2);
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(region(), font);
}

TEST_F(TextIconsFrame, ControllerIconsReplaceTheGlyphsAndGoBack) {
    setDevice(1, 1, 0);
    EXPECT_EQ(uploads(), 12);
    std::vector<uint16_t> ours = region();
    // Every texel of glyph 0 is a colour of cell 0 (the A button), every palette the same.
    uint16_t* clut = ours.data() + 4 * 36;
    for (int h = 0; h < 36; h++)
        for (int n = 0; n < 4; n++) {
            // Takes the four texels of a halfword from the lowest nibble up. Index 0 must not
            // occur, as the icon covers the whole glyph.
            int idx = (ours[h] >> (4 * n)) & 15;
            ASSERT_GE(idx, 1);
            uint16_t c = clut[idx];
            EXPECT_TRUE(c == 1 || c == 2) << h;
        }
    for (int row = 1; row < 8; row++)
        EXPECT_EQ(memcmp(clut, clut + 16 * row, 32), 0) << row;
    EXPECT_EQ(uploads(), 0);  // nothing differs from what was written

    // The game loads its font again: its glyphs are kept and replaced at once.
    loadFont(2);
    // Keeps a copy of the second font: it, and not the first one, has to come back when the icons
    // are dropped.
    std::vector<uint16_t> second = font;
    EXPECT_EQ(uploads(), 12);
    EXPECT_EQ(region(), ours);

    // Back to the keyboard: the game's own glyphs return.
    setDevice(0, 1, 2);
    EXPECT_EQ(uploads(), 12);
    EXPECT_EQ(region(), second);
    EXPECT_EQ(uploads(), 0);
}

// Unlike Q in the plan test, this key has no icon, so the set remains the game's own and nothing
// is uploaded.
TEST_F(TextIconsFrame, OneBindingOnAKeyWithoutAnIconWritesNothing) {
    InputCfg cfg;
    inputCfgDefaults(&cfg);
    *inputCfgSlot(&cfg, INPUT_DEV_KEYBOARD, INPUT_BTN_CROSS) = 4;  // A
    inputCfgApply(&cfg);
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(region(), font);
}

TEST_F(TextIconsFrame, OnlyTheGlyphsThatChangeAreWritten) {
    setDevice(1, 1, 0);
    EXPECT_EQ(uploads(), 12);
    // The shoulder's icon: the A button's colours in the same order of
    // appearance, in another pattern, so the palette stays as it is.
    for (int i = 0; i < 144; i++) sheetPixel(16, i, uint16_t(1 + ((i / 2) & 1)));
    // Taken after the sheet was changed but before a frame ran, so it still shows the A button's
    // icon.
    std::vector<uint16_t> before = region();
    InputCfg cfg;
    inputCfgDefaults(&cfg);
    *inputCfgSlot(&cfg, INPUT_DEV_PAD, INPUT_BTN_CROSS) = 9;
    inputCfgApply(&cfg);
    // Only Cross moved to another cell and the palette is the same, so one glyph is the whole
    // difference.
    EXPECT_EQ(uploads(), 1);
    std::vector<uint16_t> after = region();
    EXPECT_NE(std::vector<uint16_t>(after.begin(), after.begin() + 36),
              std::vector<uint16_t>(before.begin(), before.begin() + 36));
    EXPECT_EQ(std::vector<uint16_t>(after.begin() + 36, after.end()),
              std::vector<uint16_t>(before.begin() + 36, before.end()));
}

TEST_F(TextIconsFrame, NoFontYetOrAMoviePlayingWaits) {
    setDevice(1, 1, 0);
    // A palette area of zeros means that no font has been loaded, and replacing glyphs now would
    // keep a blank area as the original.
    std::vector<uint16_t> blank(8 * 16, 0);
    RECT c{368, 224, 16, 8};
    LoadImage(&c, blank.data());
    EXPECT_EQ(uploads(), 0);
    loadFont(3);
    // While a movie is the video source the frame leaves video memory alone; the pending change is
    // made on the first frame after it.
    hostVideoSetSource(0, 0, 320, 240);
    EXPECT_EQ(uploads(), 0);
    hostVideoDisable();
    EXPECT_EQ(uploads(), 12);
}

// A palette word holds y in the bits from 6 up and x / 16 below, so 23 is x = 368. Rows 224 and
// 231 are the first and last of the eight and count; row 232 and x = 352 lie outside, which leaves
// 2.
TEST_F(TextIconsFrame, GlyphSpritesAreCountedForTheTrace) {
    plogSetSettings(PLOG_TRACE, "text");
    textIconsFrame();
    for (int y : {224, 231, 232})
        textIconsNoteSprite((y << 6) | 23);
    textIconsNoteSprite((224 << 6) | 22);
    testing::internal::CaptureStderr();
    textIconsFrame();
    // The second frame must report 0, which shows that the count starts again after each report.
    textIconsFrame();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("face-button icon sprite(s) drawn"), std::string::npos) << log;
    EXPECT_NE(log.find(": 2 face-button"), std::string::npos) << log;
    EXPECT_NE(log.find(": 0 face-button"), std::string::npos) << log;
}

}  // namespace
