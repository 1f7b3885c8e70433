// The game's text engine below the text window: the font (glyph and icon rows
// of three styles, the two-byte code maps, character decoding) and the text
// tools (string tables, measuring, one-byte <-> two-byte conversion).
#pragma once

#include <cstddef>
#include <cstdint>

enum {
  FONT_STYLE_COUNT = 4,  // style 0 is empty
  FONT_GLYPH_ROWS = 230, // glyph codes 4 to 233
  FONT_ICON_ROWS = 114,  // icons 1 to 114
  FONT_GLYPH_MAP_ROWS = 235,
  FONT_ICON_MAP_ROWS = 116,
  FONT_CODE_OPS = 11,
  FONT_IMAGE_X = 320,
  FONT_IMAGE_Y = 0,
  FONT_IMAGE_FILE = 647,
  FONT_SHEET_FILE = 646,
  FONT_PAGE_EMPTY = 255,
  FONT_CLUT_X = 48,
};

// Decoded character: kind in the high byte, its argument in the low byte.
enum { CHAR_GLYPH = 0, CHAR_ICON = 1, CHAR_CONTROL = 2, CHAR_NONE = 3, CHAR_END = 4 };

struct Glyph {
  uint8_t page;  // texture page relative to the font image; 255 = empty slot
  uint8_t u, v;
  uint8_t clutX, clutY;
  uint8_t w, h;
  int8_t dx, dy;
  uint8_t advance;
  uint8_t unusedA;
};

struct GlyphMap {
  uint16_t code;  // 0xFFFF ends a map
  uint8_t index;
  uint8_t pad;
};

struct TextStyle {
  uint8_t blend;
  int8_t lineHeight;
  Glyph* glyphs;  // row 0 is glyph code 4
  Glyph* icons;   // row 0 is icon 1
  const GlyphMap* sjisMap;
  const GlyphMap* iconMap;
  int16_t glyphCount;  // one past the highest glyph code
  int16_t iconCount;   // the highest icon number
};

struct TextBuffer {
  uint8_t* data;
  int16_t cap;
  int16_t len;
  int16_t pos;
  int16_t sjis;  // non-zero: two-byte text
};

struct Font {
  TextStyle styles[FONT_STYLE_COUNT];
  const uint8_t* codeLengths;
  void (*load)();
  uint16_t (*decode)(const uint8_t* s, uint8_t mode, const TextStyle* style);
};

// Line height, glyph height and colour-table row of styles 1 to 3.
struct FontStyleRow {
  int8_t lineHeight;
  uint8_t glyphHeight;
  uint8_t clutY;
};
extern const FontStyleRow FONT_STYLE_ROWS[3];

extern Font FONT;
extern const uint8_t FONT_CODE_LENGTHS[FONT_CODE_OPS];
extern Glyph FONT_GLYPHS_1[FONT_GLYPH_ROWS], FONT_GLYPHS_2[FONT_GLYPH_ROWS], FONT_GLYPHS_3[FONT_GLYPH_ROWS];
extern Glyph FONT_ICONS_1[FONT_ICON_ROWS], FONT_ICONS_2[FONT_ICON_ROWS], FONT_ICONS_3[FONT_ICON_ROWS];
extern GlyphMap FONT_GLYPH_MAP[FONT_GLYPH_MAP_ROWS];
extern GlyphMap FONT_ICON_MAP[FONT_ICON_MAP_ROWS];

uint16_t decodeChar(const uint8_t* s, uint8_t mode, const TextStyle* style);
void loadFont();

// Where each glyph and icon of styles 1 to 3 lies in the font image, and the
// two-byte code maps: game data of the player's disc, installed as a whole.
struct FontLayout {
  Glyph glyphs[3][FONT_GLYPH_ROWS];
  Glyph icons[3][FONT_ICON_ROWS];
  GlyphMap glyphMap[FONT_GLYPH_MAP_ROWS];
  GlyphMap iconMap[FONT_ICON_MAP_ROWS];
};
// The two-byte code the encoding fixes for glyph code k (full-width numerals,
// letters, question and exclamation marks), 0 where it names none.
uint16_t fontKnownGlyphCode(int k);
// Checks a layout against what is known of the game's font: 0, or -1 with
// the reason.
int fontCheckLayout(const FontLayout* layout, char* err, size_t errSize);
// Checks the layout and installs it: 0, or -1 with the reason (nothing
// installed).
int fontInstallLayout(const FontLayout* layout, char* err, size_t errSize);
// Finds the layout in a file of the player's disc (the game's boot file holds
// it): code maps of 4-byte rows (u16 code, index, pad) and glyph and icon rows
// of 11 bytes in the field order of Glyph, recognised by what is known of
// them. 0 with *out checked, or -1 with what was not found.
int fontLayoutScan(const uint8_t* bytes, size_t len, FontLayout* out, char* err, size_t errSize);
// The same with the glyph map at the place glyphMapAt of bytes.
int fontLayoutScanAt(const uint8_t* bytes, size_t len, size_t glyphMapAt, FontLayout* out, char* err, size_t errSize);
// Finds the layout on the open disc through the table finder (the boot file
// first, then every other file; its place cached in cacheDir, may be null),
// reports it on the "data" channel and installs it; a failure is also logged
// on the "text" channel. 0, or -1.
int fontLayoutFromDisc(const char* cacheDir);
// The installed layout, or a search when none has run on this disc yet: the
// start's search is the only one. 0, or -1.
int fontLayoutFromDiscOnce();
// The layout as the table finder looks for it (keyed on its glyph map).
struct DfTable;
const DfTable* fontLayoutTable();
// 1 once a layout is installed: until then every glyph slot is empty.
int fontLayoutInstalled();
// Sets each non-empty row's advance from the font image as it lies in video
// memory (width 16-bit words of four 4-bit texels per row, page p from word
// 64 * p): the rightmost lit column of the row's cell, plus one. A cell with
// no lit texel keeps its advance. 0, or -1 with the reason (nothing changed).
int fontDeriveMetrics(const uint16_t* image, int width, int height, char* err, size_t errSize);
// The same over the font image where loadFont puts it in video memory; a
// failure is logged on the "text" channel.
int fontMeasureVram();

struct TextTools {
  const uint8_t* (*getString)(const void* table, int32_t index);
  // `text` is text 0 of a window's six texts: inserts reach the ones after it.
  int32_t (*measure)(const TextBuffer* text, const TextStyle* style, int16_t spacing);
  void (*convert)(uint8_t* buf, const uint8_t* text, int32_t mode);
};

extern TextTools* TEXT_TOOLS;

void initTextTools(TextTools* obj);
void bindTextTools(TextTools* obj);
const uint8_t* getString(const void* table, int32_t index);
int32_t measureText(const TextBuffer* text, const TextStyle* style, int16_t spacing);
void convertText(uint8_t* buf, const uint8_t* text, int32_t mode);
// String `index` of the game text file `fileBase` + LANGUAGE (`fileBase` is a
// text file's language-independent number), loaded through the file cache.
// Null when the file cannot be loaded or the string does not lie whole inside
// it: mods replace text files, so no offset in them is trusted.
const uint8_t* getGameString(int32_t fileBase, int32_t index);
