// Finding the font's tables in a file of the player's disc: each table is
// recognised by its shape and the rows known of it, then the whole layout
// passes the same checks as an installed one.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/text.h"
#include "shared/le_bytes.h"

enum { GLYPH_ROW_BYTES = 11, MAP_ROW_BYTES = 4, MIN_GLYPHS = 32, MIN_ICONS = 16 };


static GlyphMap mapRow(const uint8_t* p) { return GlyphMap{leU16(p), p[2], p[3]}; }

static Glyph glyphRow(const uint8_t* p) {
  return Glyph{p[0], p[1], p[2], p[3], p[4], p[5], p[6], (int8_t)p[7], (int8_t)p[8], p[9], p[10]};
}

// A code map: rows 0..fixed-1 hold their own number, the others a code in
// [lo, hi], every row its own index, and the end row 0xFFFF.
static bool mapAt(const uint8_t* p, int rows, int fixed, uint16_t lo, uint16_t hi, GlyphMap* out) {
  for (int k = 0; k < rows; k++) {
    GlyphMap m = mapRow(p + MAP_ROW_BYTES * k);
    bool last = k == rows - 1;
    bool ok = last ? m.code == 0xFFFF : m.index == k && (k < fixed ? m.code == k : m.code >= lo && m.code <= hi);
    if (!ok) return false;
    out[k] = m;
  }
  return true;
}

static bool knownCodesAt(const GlyphMap* map) {
  for (int k = 4; k < FONT_GLYPH_MAP_ROWS - 1; k++)
    if (fontKnownGlyphCode(k) && map[k].code != fontKnownGlyphCode(k)) return false;
  return true;
}

// A table of glyph or icon rows of one style; answers its non-empty rows, or
// -1 when a row is not one of the style's.
static int rowsAt(const uint8_t* p, int rows, int style, bool glyphs, Glyph* out) {
  const FontStyleRow& st = FONT_STYLE_ROWS[style];
  int used = 0;
  for (int k = 0; k < rows; k++) {
    Glyph g = glyphRow(p + GLYPH_ROW_BYTES * k);
    if (g.page != FONT_PAGE_EMPTY) {
      bool ok = g.page <= 1 && g.clutX == FONT_CLUT_X && g.clutY == st.clutY && g.w && g.h &&
                (!glyphs || g.h == st.glyphHeight);
      if (!ok) return -1;
      used++;
    }
    out[k] = g;
  }
  return used;
}

static bool zeroRowAt(const uint8_t* p) {
  static const uint8_t zero[10] = {1, 96, 18, FONT_CLUT_X, 232, 8, 12, 1, 0, 6};
  return memcmp(p, zero, sizeof zero) == 0;
}

static bool glyphMapAt(const uint8_t* p, GlyphMap* out) {
  return mapAt(p, FONT_GLYPH_MAP_ROWS, 4, 0x8145, 0x8394, out) && knownCodesAt(out);
}

struct Places {
  size_t first, second;  // len for none
};

// The places of a style's glyph (or icon) rows outside [skipFrom, skipTo),
// out holding the first's rows. A place overlapping the first is that table
// seen a row off; only one clear of it is a second copy.
static Places onlyRows(const uint8_t* bytes, size_t len, int style, bool glyphs, size_t skipFrom, size_t skipTo,
                       Glyph* out) {
  const int rows = glyphs ? FONT_GLYPH_ROWS : FONT_ICON_ROWS;
  const size_t size = (size_t)rows * GLYPH_ROW_BYTES;
  Places p = {len, len};
  Glyph found[FONT_GLYPH_ROWS];
  for (size_t o = 0; o + size <= len; o++) {
    if (o + size > skipFrom && o < skipTo) continue;
    if (p.first != len && o < p.first + size) continue;
    if (glyphs && (style == 0 ? !zeroRowAt(bytes + o) : bytes[o] > 1 && bytes[o] != FONT_PAGE_EMPTY)) continue;
    if (rowsAt(bytes + o, rows, style, glyphs, found) < (glyphs ? MIN_GLYPHS : MIN_ICONS)) continue;
    if (p.first != len) {
      p.second = o;
      break;
    }
    p.first = o;
    memcpy(out, found, sizeof(Glyph) * (size_t)rows);
  }
  return p;
}

static int twoPlaces(char* err, size_t errSize, const char* what, size_t a, size_t b) {
  snprintf(err, errSize, "font tables: two %s, at 0x%zx and 0x%zx", what, a, b);
  return -1;
}

static int twoPlaces(char* err, size_t errSize, int style, const char* what, size_t a, size_t b) {
  char tables[48];
  snprintf(tables, sizeof tables, "tables of %s of style %d", what, style + 1);
  return twoPlaces(err, errSize, tables, a, b);
}

// The layout with its glyph map at glyphMapAt, or at the first place that
// holds one (SIZE_MAX).
static int scanLayout(const uint8_t* bytes, size_t len, size_t glyphMapAt_, FontLayout* out, char* err, size_t errSize) {
  char scratch[160];
  if (!err || errSize == 0) err = scratch, errSize = sizeof scratch;
  memset(out, 0, sizeof *out);
  if (!bytes) {
    snprintf(err, errSize, "font tables: no glyph map found");
    return -1;
  }
  const size_t glyphMapBytes = (size_t)FONT_GLYPH_MAP_ROWS * MAP_ROW_BYTES;
  const size_t iconMapBytes = (size_t)FONT_ICON_MAP_ROWS * MAP_ROW_BYTES;
  const size_t glyphBytes = (size_t)FONT_GLYPH_ROWS * GLYPH_ROW_BYTES;
  const size_t iconBytes = (size_t)FONT_ICON_ROWS * GLYPH_ROW_BYTES;
  bool glyphMap = false, iconMap = false;
  if (glyphMapAt_ != SIZE_MAX)
    glyphMap = glyphMapAt_ <= len && len - glyphMapAt_ >= glyphMapBytes && glyphMapAt(bytes + glyphMapAt_, out->glyphMap);
  for (size_t o = 0; o + glyphMapBytes <= len && !glyphMap && glyphMapAt_ == SIZE_MAX; o += 2)
    glyphMap = glyphMapAt(bytes + o, out->glyphMap);
  // Every place is tried: with a second copy there is no telling which one
  // the game reads.
  size_t iconMapAt = len;
  for (size_t o = 0; o + iconMapBytes <= len; o += 2) {
    GlyphMap map[FONT_ICON_MAP_ROWS];
    if (!mapAt(bytes + o, FONT_ICON_MAP_ROWS, 1, 0x8140, 0x88D6, map) || map[1].code != 0x8140) continue;
    if (iconMap) return twoPlaces(err, errSize, "icon maps", iconMapAt, o);
    iconMap = true, iconMapAt = o;
    memcpy(out->iconMap, map, sizeof map);
  }
  if (!glyphMap || !iconMap) {
    snprintf(err, errSize, "font tables: no %s found", glyphMap ? "icon map" : "glyph map");
    return -1;
  }
  size_t lastIcons = len;  // where the previous style's icons end
  for (int s = 0; s < 3; s++) {
    // A style's glyphs are taken right after the previous style's icons when
    // they lie there, else from the first place they are found.
    size_t at = len;
    if (s > 0 && lastIcons + glyphBytes <= len &&
        rowsAt(bytes + lastIcons, FONT_GLYPH_ROWS, s, true, out->glyphs[s]) >= MIN_GLYPHS)
      at = lastIcons;
    Places g = {len, len};
    if (at == len) g = onlyRows(bytes, len, s, true, len, len, out->glyphs[s]);
    if (g.second != len) return twoPlaces(err, errSize, s, "glyph rows", g.first, g.second);
    if (at == len) at = g.first;
    if (at == len) {
      snprintf(err, errSize, "font tables: no glyph rows of style %d found", s + 1);
      return -1;
    }
    // The icons are taken right after the glyphs when they lie there, else
    // from the only place clear of the glyphs that holds them.
    size_t after = at + glyphBytes;
    bool found = after + iconBytes <= len && rowsAt(bytes + after, FONT_ICON_ROWS, s, false, out->icons[s]) >= MIN_ICONS;
    lastIcons = found ? after + iconBytes : len;
    if (!found) {
      Places i = onlyRows(bytes, len, s, false, at, after, out->icons[s]);
      if (i.second != len) return twoPlaces(err, errSize, s, "icon rows", i.first, i.second);
      found = i.first != len;
      if (found) lastIcons = i.first + iconBytes;
    }
    if (!found) {
      snprintf(err, errSize, "font tables: no icon rows of style %d found", s + 1);
      return -1;
    }
  }
  return fontCheckLayout(out, err, errSize);
}

int fontLayoutScan(const uint8_t* bytes, size_t len, FontLayout* out, char* err, size_t errSize) {
  return scanLayout(bytes, len, SIZE_MAX, out, err, errSize);
}

int fontLayoutScanAt(const uint8_t* bytes, size_t len, size_t glyphMapAt, FontLayout* out, char* err, size_t errSize) {
  return scanLayout(bytes, len, glyphMapAt, out, err, errSize);
}
