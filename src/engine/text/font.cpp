// The font module: three styles over one font image, and the decoding of one
// character of one-byte or two-byte text. The rows of the glyph tables and
// code maps are the player's disc's data; until they are installed every slot
// is empty and the maps hold only their fixed rows.
#include <cstdio>
#include <cstring>

#include "engine/text.h"

const uint8_t FONT_CODE_LENGTHS[FONT_CODE_OPS] = {1, 2, 3, 2, 5, 3, 3, 2, 3, 2, 0};

Glyph FONT_GLYPHS_1[FONT_GLYPH_ROWS], FONT_GLYPHS_2[FONT_GLYPH_ROWS], FONT_GLYPHS_3[FONT_GLYPH_ROWS];
Glyph FONT_ICONS_1[FONT_ICON_ROWS], FONT_ICONS_2[FONT_ICON_ROWS], FONT_ICONS_3[FONT_ICON_ROWS];
GlyphMap FONT_GLYPH_MAP[FONT_GLYPH_MAP_ROWS];
GlyphMap FONT_ICON_MAP[FONT_ICON_MAP_ROWS];

static constexpr Glyph* kGlyphTables[3] = {FONT_GLYPHS_1, FONT_GLYPHS_2, FONT_GLYPHS_3};
static constexpr Glyph* kIconTables[3] = {FONT_ICONS_1, FONT_ICONS_2, FONT_ICONS_3};

constexpr FontStyleRow FONT_STYLE_ROWS[3] = {{14, 12, 232}, {11, 9, 216}, {9, 8, 208}};

// Codes 0 to 3 are not glyphs, so glyph row 0 has code 4 and the exclusive limit is 4 +
// FONT_GLYPH_ROWS.
static constexpr TextStyle styleOf(int s) {
  return TextStyle{255, FONT_STYLE_ROWS[s].lineHeight, kGlyphTables[s], kIconTables[s], FONT_GLYPH_MAP, FONT_ICON_MAP,
                   4 + FONT_GLYPH_ROWS, FONT_ICON_ROWS};
}

// Style 0 is an empty TextStyle; styles 1 to 3 use table rows 0 to 2, which is why the error
// messages print s + 1.
Font FONT = {{TextStyle{}, styleOf(0), styleOf(1), styleOf(2)}, FONT_CODE_LENGTHS, loadFont, decodeChar};

// The state before any layout is installed: empty slots, fixed map rows only.
static struct FontTablesInit {
  FontTablesInit() {
    for (Glyph* t : kGlyphTables)
      for (int i = 0; i < FONT_GLYPH_ROWS; i++) t[i].page = FONT_PAGE_EMPTY;
    for (Glyph* t : kIconTables)
      for (int i = 0; i < FONT_ICON_ROWS; i++) t[i].page = FONT_PAGE_EMPTY;
    // 0xFFFF marks an unused row and also ends a search, so before installation a search from row
    // 4 finds nothing.
    for (int i = 0; i < FONT_GLYPH_MAP_ROWS; i++) FONT_GLYPH_MAP[i] = {0xFFFF, (uint8_t)i, 0};
    for (int i = 0; i < 4; i++) FONT_GLYPH_MAP[i].code = (uint16_t)i;
    for (int i = 0; i < FONT_ICON_MAP_ROWS; i++) FONT_ICON_MAP[i] = {0xFFFF, (uint8_t)i, 0};
    FONT_ICON_MAP[0].code = 0;
  }
} fontTablesInit;

// Needs a 0xFFFF row to stop at; a null map finds nothing. The result goes through found because 0
// is also a valid index.
static uint8_t findByCode(const GlyphMap* map, int from, uint16_t code, bool* found) {
  for (int i = from; map && map[i].code != 0xFFFF; i++)
    if (map[i].code == code) {
      *found = true;
      return map[i].index;
    }
  *found = false;
  return 0;
}

// Puts the kind of character in the high byte and its number in the low byte; an ordinary glyph
// has kind 0. Mode 0 reads one-byte text, other modes two-byte codes. The number of bytes used is
// not returned.
uint16_t decodeChar(const uint8_t* s, uint8_t mode, const TextStyle* style) {
  uint8_t a = s[0];
  if (a == 0) return CHAR_END << 8;
  if (a <= 3) {
    uint8_t b = s[1];
    // In one-byte text a too large icon number becomes iconCount + 1: with 50 icons, 200 gives 51.
    if (!mode && a == 1 && b > style->iconCount) return (uint16_t)(CHAR_ICON << 8 | (style->iconCount + 1));
    return (uint16_t)(a << 8 | b);
  }
  if (!mode) return a < style->glyphCount ? a : CHAR_NONE << 8;
  // Tested before the second byte is read, because this code stands alone.
  if (a == 10) return CHAR_CONTROL << 8 | 1;
  uint16_t code = (uint16_t)(a << 8 | s[1]);
  bool found;
  // Bytes 0x82 0x60 make 0x8260, which an installed map has in row 14, so the result is glyph 14.
  // The search skips the four fixed rows. Codes outside this range are looked up among the icons.
  if (code >= 0x824F && code <= 0x8394) {
    uint8_t index = findByCode(style->sjisMap, 4, code, &found);
    return found ? index : CHAR_NONE << 8;
  }
  uint8_t index = findByCode(style->iconMap, 0, code, &found);
  return found ? (uint16_t)(CHAR_ICON << 8 | index) : CHAR_NONE << 8;
}

// ---- installing the disc's layout ----

static bool checkMap(const GlyphMap* map, int rows, int fixedRows, uint16_t lo, uint16_t hi, const char* name,
                     char* err, size_t errSize) {
  // Row i must have index i. The fixed rows have code i, the others a code from lo to hi, and the
  // last row must be the 0xFFFF that ends findByCode, whatever its index.
  for (int i = 0; i < rows; i++) {
    const GlyphMap& m = map[i];
    bool last = i == rows - 1;
    bool ok = m.index == (last ? m.index : i);
    if (last) ok = m.code == 0xFFFF;
    else if (i < fixedRows) ok = ok && m.code == i;
    else ok = ok && m.code >= lo && m.code <= hi;
    if (!ok) {
      snprintf(err, errSize, "font layout: %s row %d (code 0x%04X, index %d) is not a row of the game's map", name, i,
               m.code, m.index);
      return false;
    }
  }
  return true;
}

// Empty rows pass. The others need page 0 or 1, the palette position of their style and a size
// above zero; whether they fit a real image is tested later by cellInside.
static bool checkRows(const Glyph* rows, int count, int style, const char* kind, char* err, size_t errSize) {
  for (int i = 0; i < count; i++) {
    const Glyph& g = rows[i];
    if (g.page == FONT_PAGE_EMPTY) continue;
    if (g.page > 1 || g.clutX != FONT_CLUT_X || g.clutY != FONT_STYLE_ROWS[style].clutY || g.w == 0 || g.h == 0) {
      snprintf(err, errSize, "font layout: style %d %s row %d does not lie on the font image", style + 1, kind, i);
      return false;
    }
  }
  return true;
}

// The Shift JIS codes whose rows are known: wide digits, capitals, small letters, then the
// question and exclamation marks. Row 0x0F gives 0x8260 + 1 = 0x8261, the wide B. A result of 0
// means nothing is known, and checkKnownCodes passes over that row.
uint16_t fontKnownGlyphCode(int k) {
  if (k >= 0x04 && k <= 0x0D) return (uint16_t)(0x824F + k - 0x04);
  if (k >= 0x0E && k <= 0x27) return (uint16_t)(0x8260 + k - 0x0E);
  if (k >= 0x28 && k <= 0x41) return (uint16_t)(0x8281 + k - 0x28);
  if (k == 0xE6) return 0x8148;
  if (k == 0xE7) return 0x8149;
  return 0;
}

static bool checkKnownCodes(const FontLayout* layout, char* err, size_t errSize) {
  for (int k = 4; k < FONT_GLYPH_MAP_ROWS - 1; k++) {
    uint16_t want = fontKnownGlyphCode(k);
    if (want && layout->glyphMap[k].code != want) {
      snprintf(err, errSize, "font layout: glyph map row %d has code 0x%04X where the encoding puts 0x%04X", k,
               layout->glyphMap[k].code, want);
      return false;
    }
  }
  if (layout->iconMap[1].code != 0x8140) {
    snprintf(err, errSize, "font layout: icon map row 1 has code 0x%04X, not the blank 0x8140", layout->iconMap[1].code);
    return false;
  }
  return true;
}

static bool layoutInstalled;

int fontLayoutInstalled() { return layoutInstalled; }

// Returns 0 for a good layout, or -1 with the first mismatch described in err. It changes none of
// the font tables.
int fontCheckLayout(const FontLayout* layout, char* err, size_t errSize) {
  char scratch[160];
  // The checks write their messages without testing err, so a caller who wants none gets a scratch
  // buffer.
  if (!err || errSize == 0) err = scratch, errSize = sizeof scratch;
  if (!checkMap(layout->glyphMap, FONT_GLYPH_MAP_ROWS, 4, 0x8145, 0x8394, "glyph map", err, errSize)) return -1;
  if (!checkMap(layout->iconMap, FONT_ICON_MAP_ROWS, 1, 0x8140, 0x88D6, "icon map", err, errSize)) return -1;
  if (!checkKnownCodes(layout, err, errSize)) return -1;
  for (int s = 0; s < 3; s++) {
    if (!checkRows(layout->glyphs[s], FONT_GLYPH_ROWS, s, "glyph", err, errSize)) return -1;
    if (!checkRows(layout->icons[s], FONT_ICON_ROWS, s, "icon", err, errSize)) return -1;
    for (int i = 0; i < FONT_GLYPH_ROWS; i++) {
      const Glyph& g = layout->glyphs[s][i];
      // Glyphs of one style share one height; icons are not held to it.
      if (g.page != FONT_PAGE_EMPTY && g.h != FONT_STYLE_ROWS[s].glyphHeight) {
        snprintf(err, errSize, "font layout: style %d glyph row %d is %d pixels high, not %d", s + 1, i, g.h,
                 FONT_STYLE_ROWS[s].glyphHeight);
        return -1;
      }
    }
  }
  // The numeral 0 of style 1 is a row the game is known by.
  const Glyph& zero = layout->glyphs[0][0];
  if (zero.page != 1 || zero.u != 96 || zero.v != 18 || zero.w != 8 || zero.dx != 1 || zero.dy != 0) {
    snprintf(err, errSize, "font layout: style 1 glyph code 4 is not the game's (page 1, u 96, v 18, 8 wide, dx 1)");
    return -1;
  }
  return 0;
}

int fontInstallLayout(const FontLayout* layout, char* err, size_t errSize) {
  // Everything is checked before the first copy, so a refused layout leaves the tables as they
  // were.
  if (fontCheckLayout(layout, err, errSize) != 0) return -1;
  for (int s = 0; s < 3; s++) {
    memcpy(kGlyphTables[s], layout->glyphs[s], sizeof layout->glyphs[s]);
    memcpy(kIconTables[s], layout->icons[s], sizeof layout->icons[s]);
  }
  memcpy(FONT_GLYPH_MAP, layout->glyphMap, sizeof FONT_GLYPH_MAP);
  memcpy(FONT_ICON_MAP, layout->iconMap, sizeof FONT_ICON_MAP);
  layoutInstalled = true;
  return 0;
}

// ---- metrics from the font image ----

// The font image as it lies in video memory: 16-bit words, four 4-bit texels
// each, lowest nibble first; page p begins at word 64 * p of each row.
struct FontImage {
  const uint16_t* words;
  int width;  // in words
  int height;
};

static int texel(const FontImage& img, int x, int y) {
  uint16_t w = img.words[(size_t)y * (size_t)img.width + (size_t)(x / 4)];
  // For x = 6 the word is number 1 of the row and the shift is 8, which picks its third nibble.
  return w >> (x % 4 * 4) & 0xF;
}

// The advance of a cell (its rightmost lit column plus one), 0 when unlit.
static int cellAdvance(const FontImage& img, const Glyph& g) {
  // A page is 64 words of four texels, hence 256: page 1 with u 96 starts at texel 352.
  int x0 = g.page * 256 + g.u;
  // Columns are tried from the right, so the first lit texel decides: rightmost lit column 5 gives
  // an advance of 6.
  for (int c = g.w - 1; c >= 0; c--)
    for (int r = 0; r < g.h; r++)
      if (texel(img, x0 + c, g.v + r)) return c + 1;
  return 0;
}

// texel does not check its bounds, so this has to hold first. Page 1, u 96, width 8 ends at texel
// 360 and needs an image at least 90 words wide.
static bool cellInside(const FontImage& img, const Glyph& g) {
  return g.page * 256 + g.u + g.w <= img.width * 4 && g.v + g.h <= img.height;
}

// Calls f for the rows in use of all three styles, glyphs before icons, and stops at the first
// false. The row is passed by reference, so f can change the live table.
template <typename F>
static bool eachRow(F f) {
  for (int s = 0; s < 3; s++) {
    for (int i = 0; i < FONT_GLYPH_ROWS; i++)
      if (kGlyphTables[s][i].page != FONT_PAGE_EMPTY && !f(s, "glyph", i, kGlyphTables[s][i])) return false;
    for (int i = 0; i < FONT_ICON_ROWS; i++)
      if (kIconTables[s][i].page != FONT_PAGE_EMPTY && !f(s, "icon", i, kIconTables[s][i])) return false;
  }
  return true;
}

// Works on the installed tables, with width in words. The first pass checks all the cells and the
// second writes, so an image that is too small changes no advance.
int fontDeriveMetrics(const uint16_t* image, int width, int height, char* err, size_t errSize) {
  char scratch[160];
  if (!err || errSize == 0) err = scratch, errSize = sizeof scratch;
  FontImage img{image, width, height};
  bool inside = eachRow([&](int s, const char* kind, int i, Glyph& g) {
    if (cellInside(img, g)) return true;
    snprintf(err, errSize, "font image: style %d %s row %d lies outside the %dx%d image", s + 1, kind, i,
             img.width * 4, img.height);
    return false;
  });
  if (!inside) return -1;
  eachRow([&](int, const char*, int, Glyph& g) {
    int advance = cellAdvance(img, g);
    // A blank cell has no lit column and keeps the advance it got from the layout.
    if (advance) g.advance = (uint8_t)advance;
    return true;
  });
  return 0;
}
