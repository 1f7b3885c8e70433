// Loading the font: the image goes to video memory at (320, 0), and the
// glyph advances are measured on it there, so they always match the image the
// game draws with. The glyph layout itself is read from the game's boot file
// on the player's disc, once per run.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file.h"
#include "engine/text.h"
#include "libgpu.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/tim_loader.h"

enum { FONT_IMAGE_WORDS = 128, FONT_IMAGE_LINES = 256 };

int fontMeasureVram() {
  std::vector<uint16_t> image((size_t)FONT_IMAGE_WORDS * FONT_IMAGE_LINES);
  RECT area = {FONT_IMAGE_X, FONT_IMAGE_Y, FONT_IMAGE_WORDS, FONT_IMAGE_LINES};
  StoreImage(&area, image.data());
  char err[160];
  if (fontDeriveMetrics(image.data(), FONT_IMAGE_WORDS, FONT_IMAGE_LINES, err, sizeof err) == 0) return 0;
  plogLine("text", "text: %s\n", err);
  return -1;
}

int fontLayoutFromDisc() {
  if (!pfsDiscIsOpen()) return -1;
  const PfsFile* boot = pcDiscBootFile();
  uint8_t* bytes = boot && boot->size ? pfsDiscRead(boot->lba, boot->size) : nullptr;
  if (!bytes) {
    plogLine("text", "text: the disc's boot file cannot be read; the font has no glyphs\n");
    return -1;
  }
  static FontLayout layout;
  char err[160];
  int rc = fontLayoutScan(bytes, boot->size, &layout, err, sizeof err);
  free(bytes);
  if (rc == 0) rc = fontInstallLayout(&layout, err, sizeof err);
  if (rc != 0) plogLine("text", "text: %s: %s; the font has no glyphs\n", boot->path, err);
  return rc;
}

void loadFont() {
  static bool searched;
  if (!searched && !fontLayoutInstalled() && pfsDiscIsOpen()) {
    searched = true;
    fontLayoutFromDisc();
  }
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
