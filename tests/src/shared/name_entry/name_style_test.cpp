// The name style's rows derived from a synthetic font layout: every glyph
// and icon of the first style centred in a key cell and three pixels lower,
// empty rows kept empty, and lookups bounded by the rows whatever the style
// counts.
#include <gtest/gtest.h>

#include <vector>

#include "engine/text_window.h"
#include "fixtures/text/font_fixture.h"
#include "shared/name_entry.h"

namespace {

struct NameStyleRows : ::testing::Test {
    FontLayout layout;
    Glyph glyphs[FONT_GLYPH_ROWS], icons[FONT_ICON_ROWS];
    TextStyle style = nameStyleOver(glyphs, icons);
    void SetUp() override {
        std::vector<uint16_t> image;
        buildFontFixture(&layout, &image);
        // The advances the font image gives once measured.
        for (int i = 0; i < FONT_GLYPH_ROWS; i++) layout.glyphs[0][i].advance = (uint8_t)fontFixtureInk(0, false, i);
        for (int i = 0; i < FONT_ICON_ROWS; i++)
            if (fontFixtureInk(0, true, i)) layout.icons[0][i].advance = (uint8_t)fontFixtureInk(0, true, i);
        layout.glyphs[0][200].page = FONT_PAGE_EMPTY;  // a character the font lacks
    }
};

void expectCentred(const Glyph& font, const Glyph& name, int row) {
    SCOPED_TRACE(row);
    if (font.page == FONT_PAGE_EMPTY) {
        EXPECT_EQ(FONT_PAGE_EMPTY, name.page);
        return;
    }
    EXPECT_EQ(font.page, name.page);
    EXPECT_EQ(font.u, name.u);
    EXPECT_EQ(font.v, name.v);
    EXPECT_EQ(font.clutX, name.clutX);
    EXPECT_EQ(font.clutY, name.clutY);
    EXPECT_EQ(font.w, name.w);
    EXPECT_EQ(font.h, name.h);
    EXPECT_EQ(font.advance, name.advance);
    EXPECT_EQ((14 - font.advance) / 2, name.dx);
    EXPECT_EQ(font.dy + 3, name.dy);
}

TEST_F(NameStyleRows, EveryRowIsTheFontsFirstStyleCentredInItsCell) {
    ASSERT_EQ(0, nameStyleDerive(&style, layout.glyphs[0], layout.icons[0]));
    // Glyph 0, the numeral 0: page 1 at (96, 18), 8 by 12, offsets (4, 3), advance 6.
    const Glyph& zero = glyphs[0];
    EXPECT_EQ(1, zero.page);
    EXPECT_EQ(96, zero.u);
    EXPECT_EQ(18, zero.v);
    EXPECT_EQ(8, zero.w);
    EXPECT_EQ(12, zero.h);
    EXPECT_EQ(4, zero.dx);
    EXPECT_EQ(3, zero.dy);
    EXPECT_EQ(6, zero.advance);
    for (int i = 0; i < FONT_GLYPH_ROWS; i++) expectCentred(layout.glyphs[0][i], glyphs[i], i);
    for (int i = 0; i < FONT_ICON_ROWS; i++) expectCentred(layout.icons[0][i], icons[i], 1000 + i);
    EXPECT_EQ(234, style.glyphCount);
    EXPECT_EQ(114, style.iconCount);
    EXPECT_EQ(14, style.lineHeight);
    EXPECT_EQ(255, style.blend);
}

TEST_F(NameStyleRows, WithoutALayoutEveryRowIsEmpty) {
    ASSERT_EQ(0, nameStyleDerive(&style, layout.glyphs[0], layout.icons[0]));
    EXPECT_EQ(-1, nameStyleDerive(&style, nullptr, nullptr));
    for (const Glyph& g : glyphs) EXPECT_EQ(FONT_PAGE_EMPTY, g.page);
    for (const Glyph& g : icons) EXPECT_EQ(FONT_PAGE_EMPTY, g.page);
}

// The style counts glyph codes up to 233 and 114 icons; a code past the rows
// falls back to row 0 rather than reading beyond the 230 and 114 records.
TEST_F(NameStyleRows, LookupsStayInsideTheRows) {
    ASSERT_EQ(0, nameStyleDerive(&style, layout.glyphs[0], layout.icons[0]));
    TextWindow w{};
    w.style = &style;
    EXPECT_EQ(&glyphs[229], textWindowRow(&w, CHAR_GLYPH, 233));
    EXPECT_EQ(&glyphs[0], textWindowRow(&w, CHAR_GLYPH, 234));
    EXPECT_EQ(&glyphs[0], textWindowRow(&w, CHAR_GLYPH, 255));
    EXPECT_EQ(&icons[113], textWindowRow(&w, CHAR_ICON, 114));
    EXPECT_EQ(&glyphs[0], textWindowRow(&w, CHAR_ICON, 115));
}

}  // namespace
