// Loading the font: the image goes to video memory at (320, 0), and the
// glyph advances are measured on it there, so they always match the image the
// game draws with. The glyph layout itself is found on the player's disc by
// the table finder, at start-up or on the first load.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file.h"
#include "engine/text.h"
#include "libgpu.h"
#include "pc/disc_finder.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/tim_loader.h"

enum { FONT_IMAGE_WORDS = 128, FONT_IMAGE_LINES = 256 };

int fontMeasureVram() {
  std::vector<uint16_t> image((size_t)FONT_IMAGE_WORDS * FONT_IMAGE_LINES);
  RECT area = {FONT_IMAGE_X, FONT_IMAGE_Y, FONT_IMAGE_WORDS, FONT_IMAGE_LINES};
  StoreImage(&area, image.data());
  char err[160];
  if (fontDeriveMetrics(image.data(), FONT_IMAGE_WORDS, FONT_IMAGE_LINES, err, sizeof err) == 0) return 0;
  plogLine(kLogText, "text: %s\n", err);
  return -1;
}

namespace {

// The layout is keyed on its glyph map: rows 4 and 0x0E hold the codes the
// encoding fixes, rows 0-3 their own number, the last the end code; the
// check then finds the icon map and every style's glyph and icon rows in
// the same file and holds the whole layout to what is known of it.
const DfTell kGlyphMapTells[] = {
    {0x04, 0, 2, 0x824F}, {0x0E, 0, 2, 0x8260}, {0x04, 2, 1, 0x04}, {0x0E, 2, 1, 0x0E}, {0, 0, 2, 0},
    {1, 0, 2, 1},         {1, 2, 1, 1},         {2, 0, 2, 2},       {2, 2, 1, 2},       {3, 0, 2, 3},
    {3, 2, 1, 3},         {FONT_GLYPH_MAP_ROWS - 1, 0, 2, 0xFFFF},
};

int layoutPlace(const DfTable*, const uint8_t* file, size_t len, size_t at, char* why, size_t cap) {
  static FontLayout layout;
  return fontLayoutScanAt(file, len, at, &layout, why, cap) == 0;
}

const DfTable kLayoutTable = {"FONT_LAYOUT", 4, FONT_GLYPH_MAP_ROWS, 2, kGlyphMapTells,
                              (int)(sizeof kGlyphMapTells / sizeof kGlyphMapTells[0]), layoutPlace, nullptr, -1,
                              "the font has no glyphs"};

}  // namespace

const DfTable* fontLayoutTable() { return &kLayoutTable; }

namespace {
// The disc the last search ran on: the start searches once, and the later
// asks (the text layer, the font's load) take that search's result.
bool gSearched;
uint64_t gSearchedDisc;
}  // namespace

int fontLayoutFromDisc(const char* cacheDir) {
  if (!pfsDiscIsOpen()) return -1;
  gSearched = true;
  gSearchedDisc = pfsDiscHash(1);
  const DfTable* table = &kLayoutTable;
  DfFind f;
  dfSearch(&table, 1, cacheDir, &f);
  dfReport(&table, 1, &f);
  // A missing or doubled layout is named by the data report; only a found
  // one that will not install has more to say.
  if (f.state != DF_FOUND) return -1;
  static FontLayout layout;
  char err[256];
  int rc = fontLayoutScanAt(f.bytes.data(), f.bytes.size(), f.at, &layout, err, sizeof err);
  if (rc == 0) rc = fontInstallLayout(&layout, err, sizeof err);
  if (rc != 0 && plogOn(kLogText, PLOG_MODS))
    plogLine(kLogText, "text: the font layout in %s: %s; the font has no glyphs\n", f.file.c_str(), err);
  return rc;
}

int fontLayoutFromDiscOnce() {
  if (fontLayoutInstalled()) return 0;
  if (!pfsDiscIsOpen() || (gSearched && gSearchedDisc == pfsDiscHash(1))) return -1;
  return fontLayoutFromDisc(nullptr);
}

void loadFont() {
  fontLayoutFromDiscOnce();
  const uint8_t* archive = FILE_CACHE.getEntry(fileEntryKey(FONT_IMAGE_FILE, 0));
  if (archive) {
    static TimLoader loader;
    initTimLoader(&loader);
    loader.setImagePos(FONT_IMAGE_X, FONT_IMAGE_Y);
    loader.loadArchive(archive);
    fontMeasureVram();
  }
  FILE_CACHE.free(FONT_IMAGE_FILE);
  FILE_CACHE.request(FONT_SHEET_FILE);
}
