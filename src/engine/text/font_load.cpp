// Loading the font: the image goes to video memory at (320, 0), and the
// glyph advances are measured on it there, so they always match the image the
// game draws with.
#include <vector>

#include "engine/text.h"
#include "pc/plog.h"
#include "stand_ins/file_cache_stand_in.h"
#include "stand_ins/gpu_stand_in.h"
#include "stand_ins/tim_loader_stand_in.h"

enum { FONT_IMAGE_WORDS = 128, FONT_IMAGE_LINES = 256 };  // pages 0 and 1

void loadFont() {
  const uint8_t* archive = standInFileEntry(((uint32_t)FONT_IMAGE_FILE << 16) + 0);
  if (archive) {
    standInTimLoadArchive(archive, FONT_IMAGE_X, FONT_IMAGE_Y);
    std::vector<uint16_t> image((size_t)FONT_IMAGE_WORDS * FONT_IMAGE_LINES);
    char err[160];
    if (standInReadVram(FONT_IMAGE_X, FONT_IMAGE_Y, FONT_IMAGE_WORDS, FONT_IMAGE_LINES, image.data()) != 0)
      plogLine("text", "text: font image cannot be read back; glyph advances unchanged\n");
    else if (fontDeriveMetrics(image.data(), FONT_IMAGE_WORDS, FONT_IMAGE_LINES, err, sizeof err) != 0)
      plogLine("text", "text: %s\n", err);
  }
  standInFileFree(FONT_IMAGE_FILE);
  standInFileRequest(FONT_SHEET_FILE);
}
