// Text tools: string tables, the pixel width of a text, and conversion
// between one-byte game codes and two-byte Shift-JIS codes.
#include <cstring>

#include "engine/file.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/text.h"
#include "one_byte_text.h"
#include "shared/le_bytes.h"

TextTools* TEXT_TOOLS;

void bindTextTools(TextTools* obj) { TEXT_TOOLS = obj; }

void initTextTools(TextTools* obj) {
  HEAP.zero(obj, (int32_t)sizeof *obj);
  obj->getString = getString;
  obj->measure = measureText;
  obj->convert = convertText;
  bindTextTools(obj);
}


// The live heap block holding `p`, so a table loaded from the disc is read
// only within the bytes it came with; 0 for a table that is not on the heap
// (the program's own, or a test's).
static size_t heldBytesFrom(const uint8_t* p) {
  for (HostBlock* b = pcHeapFirstBlock(); b; b = pcHeapNextBlock(b)) {
    const uint8_t* data = (const uint8_t*)pcHeapBlockData(b);
    const size_t size = (size_t)pcHeapBlockSize(b);
    if (p >= data && p < data + size) return (size_t)(data + size - p);
  }
  return 0;
}

const uint8_t* getString(const void* table, int32_t index) {
  const uint8_t* t = (const uint8_t*)table;
  // A text file that did not load leaves its window empty rather than read
  // through a null table.
  if (!t) return nullptr;
  const size_t held = heldBytesFrom(t);
  if (held && held < 4) return nullptr;
  if (index < 0 || index >= leS32(t)) return nullptr;
  if (!held) return t + leS32(t + 4 + 4 * (size_t)index);
  // A file of the disc: its offsets and its texts are outside input. A text
  // the windows would read past the file's end is none.
  if (8 + 4 * (size_t)index > held) return nullptr;
  const uint32_t at = (uint32_t)leS32(t + 4 + 4 * (size_t)index);
  if (at >= held || oneByteLengthWithin(t + at, held - at) < 0) return nullptr;
  return t + at;
}

const uint8_t* getGameString(int32_t fileBase, int32_t index) {
  int32_t file = fileBase + LANGUAGE;
  int32_t sectors = 0;
  const uint8_t* t = FILE_CACHE.load(file) ? fileCacheHeld(file, &sectors) : nullptr;
  size_t size = t && sectors > 0 ? (size_t)sectors * 2048 : 0;
  if (size < 4 || index < 0 || index >= leS32(t) || 8 + 4 * (size_t)index > size) return nullptr;
  uint32_t at = (uint32_t)leS32(t + 4 + 4 * (size_t)index);
  if (at >= size || !memchr(t + at, 0, size - at)) return nullptr;
  return t + at;
}

enum { WINDOW_TEXTS = 6 };

static int glyphWidth(const Glyph& g) { return g.dx + g.advance; }

// `at` is the buffer's place among the window's six texts; an insert reaches
// only the texts after it, so a code naming any other text counts nothing.
static int32_t measureAt(const TextBuffer* text, int at, const TextStyle* style, int16_t spacing) {
  if (!text->data || !style->glyphs || !style->icons) return 0;
  const uint8_t* d = text->data;
  int len = text->len;
  int32_t line = 0, widest = 0;
  int pos = 0;
  while (pos < len) {
    // Decode from a copy so that a code cut by the end of the text reads a zero.
    uint8_t pair[2] = {d[pos], (uint8_t)(pos + 1 < len ? d[pos + 1] : 0)};
    uint16_t c = decodeChar(pair, (uint8_t)(text->sjis != 0), style);
    int kind = c >> 8, arg = c & 0xFF;
    int step = text->sjis ? 2 : 1;
    if (kind == CHAR_END) break;
    if (kind == CHAR_GLYPH) {
      line += spacing ? spacing : glyphWidth(style->glyphs[arg - 4]);
    } else if (kind == CHAR_ICON) {
      if (arg >= 1 && arg <= style->iconCount) line += spacing ? spacing : glyphWidth(style->icons[arg - 1]);
      step = 2;
    } else if (kind == CHAR_NONE) {
      line += spacing ? spacing : glyphWidth(style->glyphs[0]);
    } else {
      if (arg >= FONT_CODE_OPS - 1) break;
      if (arg == 1 || arg == 3) {
        if (line > widest) widest = line;
        line = 0;
      } else if (arg == 5) {
        int k = pos + 2 < len ? d[pos + 2] : 0;
        if (k >= 1 && at + k < WINDOW_TEXTS) line += measureAt(text + k, at + k, style, spacing);
      }
      // A line feed of two-byte text is a single byte.
      step = text->sjis && pair[0] == 10 ? 1 : FONT_CODE_LENGTHS[arg];
    }
    pos += step;
  }
  return line > widest ? line : widest;
}

int32_t measureText(const TextBuffer* text, const TextStyle* style, int16_t spacing) {
  return measureAt(text, 0, style, spacing);
}

static const GlyphMap* rowByIndex(const GlyphMap* map, int from, uint8_t index) {
  for (int i = from; map[i].code != 0xFFFF; i++)
    if (map[i].index == index) return &map[i];
  return nullptr;
}

static const GlyphMap* rowByCode(const GlyphMap* map, int from, uint16_t code) {
  for (int i = from; map[i].code != 0xFFFF; i++)
    if (map[i].code == code) return &map[i];
  return nullptr;
}

void convertText(uint8_t* buf, const uint8_t* text, int32_t mode) {
  if (mode == 0) {
    for (size_t i = 0; text[i];) {
      const GlyphMap* row;
      if (text[i] < 4) {
        if (!text[i + 1]) break;
        row = rowByIndex(FONT_ICON_MAP, 1, text[i + 1]);
        i += 2;
      } else {
        row = rowByIndex(FONT_GLYPH_MAP, 4, text[i]);
        i++;
      }
      if (row) *buf++ = (uint8_t)(row->code >> 8), *buf++ = (uint8_t)row->code;
    }
  } else if (mode == 1) {
    size_t pairs = strlen((const char*)text) / 2;
    for (size_t p = 0; p < pairs; p++) {
      uint16_t code = (uint16_t)(text[2 * p] << 8 | text[2 * p + 1]);
      const GlyphMap* row = rowByCode(FONT_GLYPH_MAP, 4, code);
      if (row) {
        *buf++ = row->index;
      } else if ((row = rowByCode(FONT_ICON_MAP, 1, code)) != nullptr) {
        *buf++ = 1;
        *buf++ = row->index;
      }
    }
  }
}
