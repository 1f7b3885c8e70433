// The name style's rows: the keyboard writes each character in a fixed cell,
// so every glyph of the font's first style is moved to sit in the middle of
// its cell, a little lower than running text, unless the overlay's own rows
// were read from the disc.
#include <cstring>

#include "pc/log_channels.h"
#include "pc/plog.h"
#include "shared/name_entry.h"

namespace {

// The styles holding rows read from the disc: deriving leaves those alone.
enum { INSTALLED_MAX = 8 };
struct Installed {
    const TextStyle* style;
    bool glyphs, icons;
};
Installed gInstalled[INSTALLED_MAX];

Installed* installedOf(const TextStyle* style, bool take) {
    Installed* free = nullptr;
    for (Installed& i : gInstalled) {
        if (i.style == style) return &i;
        if (!i.style && !free) free = &i;
    }
    if (take && free) free->style = style;
    return take ? free : nullptr;
}

Glyph centred(const Glyph& from) {
    Glyph g = from;
    if (g.page == FONT_PAGE_EMPTY) return g;
    // The advance is the glyph's lit width from the cell's left edge.
    g.dx = (int8_t)((NAME_CELL_WIDTH - from.advance) / 2);
    g.dy = (int8_t)(from.dy + NAME_GLYPH_DROP);
    return g;
}

void deriveRows(Glyph* out, const Glyph* font, int rows) {
    Glyph empty{};
    empty.page = FONT_PAGE_EMPTY;
    for (int i = 0; i < rows; i++) out[i] = font ? centred(font[i]) : empty;
}

}  // namespace

int nameStyleDerive(TextStyle* style, const Glyph* fontGlyphs, const Glyph* fontIcons) {
    deriveRows(style->glyphs, fontGlyphs, FONT_GLYPH_ROWS);
    deriveRows(style->icons, fontIcons, FONT_ICON_ROWS);
    return fontGlyphs && fontIcons ? 0 : -1;
}

void nameStyleInstall(TextStyle* style, const Glyph* glyphs, const Glyph* icons) {
    Installed* in = installedOf(style, glyphs || icons);
    if (!in) return;
    if (glyphs) memcpy(style->glyphs, glyphs, sizeof(Glyph) * FONT_GLYPH_ROWS);
    if (icons) memcpy(style->icons, icons, sizeof(Glyph) * FONT_ICON_ROWS);
    *in = glyphs || icons ? Installed{style, glyphs != nullptr, icons != nullptr} : Installed{};
}

int nameStyleFromFont(TextStyle* style) {
    const Installed* in = installedOf(style, false);
    if (in && in->glyphs && in->icons) return 0;
    // Until the disc's layout is installed every row of the font is empty.
    bool any = false;
    for (int i = 0; i < FONT_GLYPH_ROWS && !any; i++) any = FONT_GLYPHS_1[i].page != FONT_PAGE_EMPTY;
    if (!in || !in->glyphs) deriveRows(style->glyphs, any ? FONT_GLYPHS_1 : nullptr, FONT_GLYPH_ROWS);
    if (!in || !in->icons) deriveRows(style->icons, any ? FONT_ICONS_1 : nullptr, FONT_ICON_ROWS);
    if (any) return 0;
    static bool told;
    if (!told) plogLine(kLogNaming, "the font layout is not installed: the name windows draw no glyphs\n");
    told = true;
    return -1;
}
