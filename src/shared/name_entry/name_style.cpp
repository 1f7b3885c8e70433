// The name style's rows: the keyboard writes each character in a fixed cell,
// so every glyph of the font's first style is moved to sit in the middle of
// its cell, a little lower than running text.
#include "pc/plog.h"
#include "shared/name_entry.h"

namespace {

Glyph centred(const Glyph& from) {
    Glyph g = from;
    if (g.page == FONT_PAGE_EMPTY) return g;
    // The advance is the glyph's lit width from the cell's left edge.
    g.dx = (int8_t)((NAME_CELL_WIDTH - from.advance) / 2);
    g.dy = (int8_t)(from.dy + NAME_GLYPH_DROP);
    return g;
}

}  // namespace

int nameStyleDerive(TextStyle* style, const Glyph* fontGlyphs, const Glyph* fontIcons) {
    Glyph empty{};
    empty.page = FONT_PAGE_EMPTY;
    for (int i = 0; i < FONT_GLYPH_ROWS; i++) style->glyphs[i] = fontGlyphs ? centred(fontGlyphs[i]) : empty;
    for (int i = 0; i < FONT_ICON_ROWS; i++) style->icons[i] = fontIcons ? centred(fontIcons[i]) : empty;
    return fontGlyphs && fontIcons ? 0 : -1;
}

int nameStyleFromFont(TextStyle* style) {
    // Until the disc's layout is installed every row of the font is empty.
    bool any = false;
    for (int i = 0; i < FONT_GLYPH_ROWS && !any; i++) any = FONT_GLYPHS_1[i].page != FONT_PAGE_EMPTY;
    if (nameStyleDerive(style, any ? FONT_GLYPHS_1 : nullptr, any ? FONT_ICONS_1 : nullptr) == 0) return 0;
    static bool told;
    if (!told) plogLine("naming", "the font layout is not installed: the name windows draw no glyphs\n");
    told = true;
    return -1;
}
