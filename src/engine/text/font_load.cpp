// Loading the font: the image goes to video memory at (320, 0), and the
// glyph advances are measured on it there, so they always match the image the
// game draws with. The glyph layout itself is read from the game's boot file
// on the player's disc, once per run.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/file.h"
#include "engine/text.h"
#include "libgpu.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/tim_loader.h"

enum { FONT_IMAGE_WORDS = 128, FONT_IMAGE_LINES = 256, CNF_BYTES = 2048 };

int fontMeasureVram() {
  std::vector<uint16_t> image((size_t)FONT_IMAGE_WORDS * FONT_IMAGE_LINES);
  RECT area = {FONT_IMAGE_X, FONT_IMAGE_Y, FONT_IMAGE_WORDS, FONT_IMAGE_LINES};
  StoreImage(&area, image.data());
  char err[160];
  if (fontDeriveMetrics(image.data(), FONT_IMAGE_WORDS, FONT_IMAGE_LINES, err, sizeof err) == 0) return 0;
  plogLine("text", "text: %s\n", err);
  return -1;
}

// The program SYSTEM.CNF boots: "BOOT = cdrom:\NAME.EXE;1".
static std::string bootPath() {
  const PfsFile* cnf = pfsFindPath("SYSTEM.CNF");
  if (!cnf || cnf->size == 0) return "";
  uint32_t n = cnf->size < (uint32_t)CNF_BYTES ? cnf->size : (uint32_t)CNF_BYTES;
  char* raw = (char*)pfsDiscRead(cnf->lba, n);
  if (!raw) return "";
  std::string text(raw, n);
  free(raw);
  size_t line = text.find("BOOT");
  size_t colon = line == std::string::npos ? line : text.find(':', line);
  if (colon == std::string::npos) return "";
  size_t start = text.find_first_not_of("\\/ \t", colon + 1);
  size_t end = start == std::string::npos ? start : text.find_first_of(";\r\n \t", start);
  std::string path = start == std::string::npos ? "" : text.substr(start, end - start);
  for (char& c : path) c = (char)toupper((unsigned char)c);
  return path;
}

int fontLayoutFromDisc() {
  if (!pfsDiscIsOpen()) return -1;
  std::string path = bootPath();
  const PfsFile* boot = path.empty() ? nullptr : pfsFindPath(path.c_str());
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
  if (rc != 0) plogLine("text", "text: %s: %s; the font has no glyphs\n", path.c_str(), err);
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
