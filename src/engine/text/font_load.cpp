// Loading the font: the image goes to video memory at (320, 0), and the
// glyph advances are measured on it there, so they always match the image the
// game draws with.
#include <vector>

#include "engine/file.h"
#include "engine/text.h"
#include "libgpu.h"
#include "pc/plog.h"
#include "stand_ins/file_cache_stand_in.h"
#include "stand_ins/tim_loader_stand_in.h"

enum { FONT_IMAGE_WORDS = 128, FONT_IMAGE_LINES = 256 };  // pages 0 and 1

int fontMeasureVram() {
  std::vector<uint16_t> image((size_t)FONT_IMAGE_WORDS * FONT_IMAGE_LINES);
  RECT area = {FONT_IMAGE_X, FONT_IMAGE_Y, FONT_IMAGE_WORDS, FONT_IMAGE_LINES};
  StoreImage(&area, image.data());
  char err[160];
  if (fontDeriveMetrics(image.data(), FONT_IMAGE_WORDS, FONT_IMAGE_LINES, err, sizeof err) == 0) return 0;
  plogLine("text", "text: %s\n", err);
  return -1;
}

void loadFont() {
  const uint8_t* archive = standInFileEntry(fileEntryKey(FONT_IMAGE_FILE, 0));
  if (archive) {
    standInTimLoadArchive(archive, FONT_IMAGE_X, FONT_IMAGE_Y);
    fontMeasureVram();
  }
  standInFileFree(FONT_IMAGE_FILE);
  standInFileRequest(FONT_SHEET_FILE);
}
