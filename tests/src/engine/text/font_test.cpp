/*
 * Checks the font's glyph and icon tables, the layout's row checks, the style record and character
 * decoding, all against a generated fixture font. The tables are globals shared by the whole
 * program, so the tests that need a known font install one first, either through the Installed
 * fixture, which stands behind both FontMetrics and DecodeChar, or by calling fontInstallLayout
 * themselves. Metrics are then compared with the ink widths the fixture reports for the same
 * image. Table rows count from 0 while character codes count from 4, so code 4 is row 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/text.h"
#include "fixtures/text/font_fixture.h"
#include "libgpu.h"

namespace {

struct Installed : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(installFontFixture(), 0);
    ASSERT_EQ(fontLayoutInstalled(), 1);
  }
};

// Compares whole rows byte for byte, so a change in a single field is enough to make them differ.
bool sameRow(const Glyph& a, const Glyph& b) { return memcmp(&a, &b, sizeof a) == 0; }

using FontMetrics = Installed;

TEST_F(FontMetrics, DerivedFromTheImageReproduceTheGivenRows) {
  // The row of code 4. Its left offset of 1 and its advance of 6 make the 7 pixels by which the
  // pen moves.
  Glyph zero{1, 96, 18, 48, 232, 8, 12, 1, 0, 6, 0};
  EXPECT_TRUE(sameRow(FONT_GLYPHS_1[0], zero));
  EXPECT_EQ(FONT_GLYPHS_1[0].dx + FONT_GLYPHS_1[0].advance, 7);
  int lo = 99, hi = 0, widestLatin = 0;
  for (int i = 0; i < FONT_GLYPH_ROWS; i++) {
    int w = FONT_GLYPHS_1[i].dx + FONT_GLYPHS_1[i].advance;
    lo = std::min(lo, w), hi = std::max(hi, w);
    // Code 65 is the last Latin letter (Shift-JIS 0x829A), and a row is its code less 4, so rows 0
    // to 61 hold the digits and Latin letters.
    if (i <= 65 - 4) widestLatin = std::max(widestLatin, w);
  }
  EXPECT_EQ(lo, 3);
  EXPECT_EQ(hi, 12);
  EXPECT_EQ(widestLatin, 7);
  Glyph* glyphs[3] = {FONT_GLYPHS_1, FONT_GLYPHS_2, FONT_GLYPHS_3};
  Glyph* icons[3] = {FONT_ICONS_1, FONT_ICONS_2, FONT_ICONS_3};
  for (int s = 0; s < 3; s++) {
    for (int i = 0; i < FONT_GLYPH_ROWS; i++) {
      // An empty row has no cell on the image, so there is no ink to compare its advance with.
      if (glyphs[s][i].page == FONT_PAGE_EMPTY) continue;
      EXPECT_EQ(glyphs[s][i].advance, fontFixtureInk(s, false, i)) << "style " << s + 1 << " glyph " << i;
    }
    for (int i = 0; i < FONT_ICON_ROWS; i++) {
      if (icons[s][i].page == FONT_PAGE_EMPTY) continue;
      int ink = fontFixtureInk(s, true, i);
      // An icon without ink still moves the pen, by 3 pixels.
      EXPECT_EQ(icons[s][i].advance, ink ? ink : 3) << "style " << s + 1 << " icon " << i;
    }
  }
  EXPECT_EQ(FONT_GLYPHS_2[100].page, FONT_PAGE_EMPTY);
}

TEST_F(FontMetrics, ImageTooSmallChangesNothing) {
  Glyph before = FONT_GLYPHS_1[5];
  // A texel takes 4 bits, so 64 words make 256 texels across. Row 0 of style 1 lies on page 1,
  // which starts at texel 256, just past this image.
  std::vector<uint16_t> image(64 * 256, 0xFFFF);  // page 0 only
  char err[128] = "";
  EXPECT_EQ(fontDeriveMetrics(image.data(), 64, 256, err, sizeof err), -1);
  EXPECT_STREQ(err, "font image: style 1 glyph row 0 lies outside the 256x256 image");
  // Row 5 must keep its old value: a refused image may not leave the table partly rewritten.
  EXPECT_TRUE(sameRow(FONT_GLYPHS_1[5], before));
  // Wide enough for both pages but only 100 lines high, so still refused; a null message buffer of
  // size 0 is accepted here.
  EXPECT_EQ(fontDeriveMetrics(image.data(), 128, 100, nullptr, 0), -1);
}

// The image as the loader leaves it in video memory: page 0 at x 320, page 1 at 384.
TEST(FontMetricsInVram, MeasuredWhereTheLoaderPutsTheImage) {
  static FontLayout layout;
  std::vector<uint16_t> image;
  buildFontFixture(&layout, &image);
  // Zeroed before the install, so the 6 expected below can only come from measuring video memory.
  for (auto& g : layout.glyphs[0]) g.advance = 0;
  ASSERT_EQ(fontInstallLayout(&layout, nullptr, 0), 0);
  RECT area = {FONT_IMAGE_X, FONT_IMAGE_Y, FONT_FIXTURE_WIDTH, FONT_FIXTURE_HEIGHT};
  LoadImage(&area, image.data());
  ASSERT_EQ(fontMeasureVram(), 0);
  EXPECT_EQ(FONT_GLYPHS_1[0].advance, 6);
  EXPECT_EQ(FONT_GLYPHS_1[100].advance, fontFixtureInk(0, false, 100));
  EXPECT_EQ(FONT_ICONS_2[3].advance, fontFixtureInk(1, true, 3));
}

// Spoils one value at a time and expects the exact message for it. The same code gets a different
// message by row: 0x8300 in glyph map row 65 is reported against the 0x829A the encoding puts
// there, while in row 234 it is reported as no row of the map at all.
TEST(FontLayoutCheck, RefusesRowsThatAreNotTheGames) {
  static FontLayout good;
  std::vector<uint16_t> image;
  buildFontFixture(&good, &image);
  struct Case {
    void (*spoil)(FontLayout*);
    const char* message;
  } cases[] = {
      {[](FontLayout* l) { l->glyphMap[2].code = 5; },
       "font layout: glyph map row 2 (code 0x0005, index 2) is not a row of the game's map"},
      {[](FontLayout* l) { l->glyphMap[50].index = 49; },
       "font layout: glyph map row 50 (code 0x828B, index 49) is not a row of the game's map"},
      {[](FontLayout* l) { l->glyphMap[60].code = 0x8395; },
       "font layout: glyph map row 60 (code 0x8395, index 60) is not a row of the game's map"},
      {[](FontLayout* l) { l->glyphMap[14].code = 0x8261; },
       "font layout: glyph map row 14 has code 0x8261 where the encoding puts 0x8260"},
      {[](FontLayout* l) { l->glyphMap[0xE7].code = 0x8148; },
       "font layout: glyph map row 231 has code 0x8148 where the encoding puts 0x8149"},
      {[](FontLayout* l) { l->glyphMap[65].code = 0x8300; },
       "font layout: glyph map row 65 has code 0x8300 where the encoding puts 0x829A"},
      {[](FontLayout* l) { l->iconMap[1].code = 0x8141; },
       "font layout: icon map row 1 has code 0x8141, not the blank 0x8140"},
      {[](FontLayout* l) { l->glyphMap[234].code = 0x8300; },
       "font layout: glyph map row 234 (code 0x8300, index 234) is not a row of the game's map"},
      {[](FontLayout* l) { l->iconMap[0].code = 0x8140; },
       "font layout: icon map row 0 (code 0x8140, index 0) is not a row of the game's map"},
      {[](FontLayout* l) { l->iconMap[114].code = 0x88D7; },
       "font layout: icon map row 114 (code 0x88D7, index 114) is not a row of the game's map"},
      {[](FontLayout* l) { l->glyphs[1][3].clutY = 232; }, "font layout: style 2 glyph row 3 does not lie on the font image"},
      {[](FontLayout* l) { l->icons[2][0].page = 2; }, "font layout: style 3 icon row 0 does not lie on the font image"},
      {[](FontLayout* l) { l->glyphs[0][7].clutX = 32; }, "font layout: style 1 glyph row 7 does not lie on the font image"},
      {[](FontLayout* l) { l->glyphs[2][1].h = 9; }, "font layout: style 3 glyph row 1 is 9 pixels high, not 8"},
      {[](FontLayout* l) { l->glyphs[0][0].v = 17; },
       "font layout: style 1 glyph code 4 is not the game's (page 1, u 96, v 18, 8 wide, dx 1)"},
  };
  for (const Case& c : cases) {
    static FontLayout bad;
    // The copy is static, so it is refilled from the good layout on each pass; otherwise an
    // earlier case's damage would be reported first.
    bad = good;
    c.spoil(&bad);
    char err[160] = "";
    EXPECT_EQ(fontInstallLayout(&bad, err, sizeof err), -1);
    EXPECT_STREQ(err, c.message);
  }
}

TEST(FontRecord, StylesAndSlots) {
  // Styles are numbered from 1. Entry 0 only fills the place of the unused style, whose glyph
  // pointer is null.
  const int lineHeights[4] = {0, 14, 11, 9};
  EXPECT_EQ(FONT.styles[0].glyphs, nullptr);
  for (int s = 1; s < 4; s++) {
    const TextStyle& st = FONT.styles[s];
    EXPECT_EQ(st.lineHeight, lineHeights[s]);
    EXPECT_EQ(st.blend, 255);
    EXPECT_EQ(st.glyphCount, 234);
    EXPECT_EQ(st.iconCount, 114);
    EXPECT_EQ(st.sjisMap, FONT_GLYPH_MAP);
    EXPECT_EQ(st.iconMap, FONT_ICON_MAP);
  }
  EXPECT_EQ(FONT.styles[2].glyphs, FONT_GLYPHS_2);
  EXPECT_EQ(FONT.styles[3].icons, FONT_ICONS_3);
  const uint8_t lengths[11] = {1, 2, 3, 2, 5, 3, 3, 2, 3, 2, 0};
  EXPECT_EQ(memcmp(FONT.codeLengths, lengths, 11), 0);
  EXPECT_EQ(FONT.decode, decodeChar);
  EXPECT_EQ(FONT.load, loadFont);
}

using DecodeChar = Installed;

// Mode 1 also accepts two-byte Shift-JIS: 0x82 0x4F gives code 4. Bytes 1 to 3 lead a pair, so 2,
// 5 gives 0x0205, while 233 stands alone as 0x00E9 and 234 gives 0x0300. The pair 1, 0x7F shows
// the modes apart: 0x0173 in mode 0, 0x017F in mode 1.
TEST_F(DecodeChar, OneAndTwoByteText) {
  struct Case {
    std::vector<uint8_t> s;
    uint8_t mode;
    uint16_t code;
  } cases[] = {
      {{0, 5}, 0, 0x0400},       {{0, 5}, 1, 0x0400},       {{1, 0x7F}, 0, 0x0173},    {{1, 0x72}, 0, 0x0172},
      {{1, 0x00}, 0, 0x0100},    {{2, 5}, 0, 0x0205},       {{3, 9}, 0, 0x0309},       {{4}, 0, 0x0004},
      {{233}, 0, 0x00E9},        {{234}, 0, 0x0300},        {{255}, 0, 0x0300},        {{10, 0x82}, 1, 0x0201},
      {{0x82, 0x4F}, 1, 0x0004}, {{0x82, 0x9A}, 1, 0x0041}, {{0x81, 0x40}, 1, 0x0101}, {{0x81, 0x48}, 1, 0x0109},
      {{0x83, 0x94}, 1, 0x0300}, {{0x88, 0xD6}, 1, 0x0300}, {{2, 1}, 1, 0x0201},       {{1, 0x7F}, 1, 0x017F},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> s = c.s;
    // The terminator gives one-byte cases such as {4} a following byte, as they would have in real
    // text.
    s.push_back(0);
    EXPECT_EQ(decodeChar(s.data(), c.mode, &FONT.styles[1]), c.code) << (int)c.s[0] << " mode " << (int)c.mode;
  }
}

}  // namespace
