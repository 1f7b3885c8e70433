#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/text.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "fixtures/text/font_fixture.h"
#include "fixtures/text/font_tables.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Disc {
  FontLayout layout;
  Bytes bytes;
  Disc() {
    std::vector<uint16_t> image;
    buildFontFixture(&layout, &image);
    layout.glyphs[0][0].advance = 6;
    std::mt19937 rng(7);
    bytes.resize(64 * 1024);
    for (uint8_t& c : bytes) c = (uint8_t)rng();
    memset(bytes.data() + 50000, 0xFF, 4000);  // empty rows only: never a table
    FontLayout near = layout;
    near.glyphMap[100].index = 99;
    fontPutMap(&bytes, 1000, near.glyphMap, FONT_GLYPH_MAP_ROWS);
    near = layout;  // the right shape, but 'B' where the encoding puts 'A'
    near.glyphMap[14].code = 0x8261;
    near.iconMap[1].code = 0x8141;
    fontPutMap(&bytes, 2000, near.glyphMap, FONT_GLYPH_MAP_ROWS);
    fontPutMap(&bytes, 3000, near.iconMap, FONT_ICON_MAP_ROWS);
    fontPutMap(&bytes, 5002, layout.glyphMap, FONT_GLYPH_MAP_ROWS);
    fontPutMap(&bytes, 9000, layout.iconMap, FONT_ICON_MAP_ROWS);
    fontPutRows(&bytes, 11000, layout.glyphs[0], 1);  // the known row alone
    fontPutRows(&bytes, 12001, layout.glyphs[0], FONT_GLYPH_ROWS);
    fontPutRows(&bytes, 12001 + 11 * FONT_GLYPH_ROWS, layout.icons[0], FONT_ICON_ROWS);
    fontPutRows(&bytes, 20000, layout.icons[1], FONT_ICON_ROWS);  // before its glyphs
    fontPutRows(&bytes, 30000, layout.glyphs[1], FONT_GLYPH_ROWS);
    fontPutRows(&bytes, 40000, layout.glyphs[2], FONT_GLYPH_ROWS);
    fontPutRows(&bytes, 40000 + 11 * FONT_GLYPH_ROWS, layout.icons[2], FONT_ICON_ROWS);
  }
};

TEST(FontLayoutScan, FindsEveryTableAmongDecoys) {
  static Disc disc;
  static FontLayout found;
  char err[160] = "";
  ASSERT_EQ(fontLayoutScan(disc.bytes.data(), disc.bytes.size(), &found, err, sizeof err), 0) << err;
  EXPECT_EQ(memcmp(&found, &disc.layout, sizeof found), 0);
  EXPECT_EQ(fontInstallLayout(&found, err, sizeof err), 0) << err;
}

// Tables one after the other, each style's icons before the next style's
// glyphs: the next style is taken where the previous one ends.
TEST(FontLayoutScan, TablesInARow) {
  static Disc disc;
  Bytes b(disc.bytes.begin(), disc.bytes.begin() + 11000);  // the code maps and noise
  FontLayout other = disc.layout;  // rows of style 2's shape at another place
  for (Glyph& g : other.glyphs[1])
    if (g.page != FONT_PAGE_EMPTY) g.u ^= 1;
  fontPutRows(&b, 6000, other.glyphs[1], FONT_GLYPH_ROWS);
  size_t at = 11001;
  for (int s = 0; s < 3; s++) {
    b.resize(at + 11 * (FONT_GLYPH_ROWS + FONT_ICON_ROWS) + 64, 0);
    fontPutRows(&b, at, disc.layout.glyphs[s], FONT_GLYPH_ROWS);
    at += 11 * FONT_GLYPH_ROWS;
    fontPutRows(&b, at, disc.layout.icons[s], FONT_ICON_ROWS);
    at += 11 * FONT_ICON_ROWS;
  }
  static FontLayout found;
  char err[160] = "";
  ASSERT_EQ(fontLayoutScan(b.data(), b.size(), &found, err, sizeof err), 0) << err;
  EXPECT_EQ(memcmp(&found, &disc.layout, sizeof found), 0);
}

TEST(FontLayoutScan, SaysWhichTableIsMissing) {
  struct Case {
    size_t at, len;
    const char* message;
  } cases[] = {
      {5002, 4 * FONT_GLYPH_MAP_ROWS, "font tables: no glyph map found"},
      {9000, 4 * FONT_ICON_MAP_ROWS, "font tables: no icon map found"},
      {12001, 11, "font tables: no glyph rows of style 1 found"},
      {40000, 11 * 40, "font tables: no icon rows of style 3 found"},  // glyph rows found inside the table
      {40000, 11 * (FONT_GLYPH_ROWS + FONT_ICON_ROWS), "font tables: no glyph rows of style 3 found"},
      {20000, 11 * 100, "font tables: no icon rows of style 2 found"},
  };
  for (const Case& c : cases) {
    static Disc disc;
    Bytes spoilt = disc.bytes;
    memset(spoilt.data() + c.at, 0x5A, c.len);
    static FontLayout found;
    char err[160] = "";
    EXPECT_EQ(fontLayoutScan(spoilt.data(), spoilt.size(), &found, err, sizeof err), -1);
    EXPECT_STREQ(err, c.message);
  }
  static FontLayout found;
  EXPECT_EQ(fontLayoutScan(nullptr, 0, &found, nullptr, 0), -1);
}

// A second copy of a table anywhere else in the file: refused, both places
// named, since nothing tells which of the two the game reads.
TEST(FontLayoutScan, ASecondCopyOfATableIsRefused) {
  static Disc disc;
  enum { COPY = 55001 };
  struct Case {
    const char* what;
    size_t at;  // the table the disc holds
    void (*put)(Bytes* b, const FontLayout& l);
  } cases[] = {
      {"icon maps", 9000, [](Bytes* b, const FontLayout& l) { fontPutMap(b, COPY - 1, l.iconMap, FONT_ICON_MAP_ROWS); }},
      {"tables of glyph rows of style 1", 12001,
       [](Bytes* b, const FontLayout& l) { fontPutRows(b, COPY, l.glyphs[0], FONT_GLYPH_ROWS); }},
      {"tables of icon rows of style 2", 20000,
       [](Bytes* b, const FontLayout& l) { fontPutRows(b, COPY, l.icons[1], FONT_ICON_ROWS); }},
      {"tables of glyph rows of style 2", 30000,
       [](Bytes* b, const FontLayout& l) { fontPutRows(b, COPY, l.glyphs[1], FONT_GLYPH_ROWS); }},
  };
  for (const Case& c : cases) {
    Bytes twice = disc.bytes;
    c.put(&twice, disc.layout);
    static FontLayout found;
    char err[160] = "", want[160];
    EXPECT_EQ(fontLayoutScan(twice.data(), twice.size(), &found, err, sizeof err), -1) << c.what;
    const size_t copy = strcmp(c.what, "icon maps") == 0 ? COPY - 1 : COPY;
    snprintf(want, sizeof want, "font tables: two %s, at 0x%zx and 0x%zx", c.what, c.at, copy);
    EXPECT_STREQ(err, want);
  }
}

// On a disc the layout is found by the table finder in whichever file holds
// it, its place cached; a glyph map that breaks the encoding is named.
TEST(FontLayoutScan, FoundOnADiscThroughTheTableFinder) {
  static Disc disc;
  const std::string dir = discTempDir("fontfind");
  const auto start = [&](const std::string& name, const Bytes& text, const std::string& cache) {
    EXPECT_TRUE(finderDiscOpen(dir, name, {discFile("AAA/OVL/TEXT.BIN", text)}));
    const int rc = fontLayoutFromDisc(cache.empty() ? nullptr : cache.c_str());
    finderDiscClose();
    return rc;
  };
  const std::string cache = dir + "/cache";
  EXPECT_EQ(start("good", disc.bytes, cache), 0);
  EXPECT_EQ(fontLayoutInstalled(), 1);
  const int scanned = dfScannedFiles();
  EXPECT_EQ(start("good", disc.bytes, cache), 0);
  EXPECT_EQ(dfScannedFiles(), scanned) << "the cached place is taken without a search";

  Bytes spoilt = disc.bytes;
  spoilt[5002 + 4 * 0x0E] ^= 1;  // code 0x8261 where the encoding puts 0x8260
  EXPECT_EQ(start("spoilt", spoilt, ""), -1);
  discRemoveTree(dir);
}

// A disc without the layout: the start's search says nothing on standard
// error (the data report names the table), and the later asks take its
// result rather than searching the disc again.
TEST(FontLayoutScan, MissingIsSearchedOnceAndQuietly) {
  const std::string dir = discTempDir("fontonce");
  ASSERT_TRUE(finderDiscOpen(dir, "none", {discFile("AAA/OVL/ONE.BIN", discPattern(30000, 41))}));
  dataReportReset();
  testing::internal::CaptureStderr();
  EXPECT_EQ(fontLayoutFromDisc(nullptr), -1);
  const int scanned = dfScannedFiles();
  const int again = fontLayoutFromDiscOnce();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(dfScannedFiles(), scanned) << "no second search of the disc";
  EXPECT_EQ(again, fontLayoutInstalled() ? 0 : -1);
  EXPECT_NE(dataReportMissing().find("FONT_LAYOUT"), std::string::npos) << dataReportMissing();
  finderDiscClose();
  dataReportReset();
  discRemoveTree(dir);
}

// The layout (its decoys wiped) at a random even offset of a random one of
// three files: found; with a telling value of the glyph map changed: missing,
// the report naming the row, byte and value; in two files: neither taken.
TEST(FontLayoutScan, AnyFileOneTellingValueAndTwoCopies) {
  static Disc disc;
  Bytes clean = disc.bytes;
  memset(clean.data() + 1000, 0x5A, 3464 - 1000);  // the near glyph and icon maps
  std::random_device seed;
  const size_t lead = 2 * (seed() % 4000);
  const int in = (int)(seed() % 3);
  Bytes placed(lead, 0x33);
  placed.insert(placed.end(), clean.begin(), clean.end());
  const char* const paths[] = {"AAA/OVL/ONE.BIN", "AAA/OVL/TWO.BIN", "AAA/OVL/THREE.BIN"};
  const auto files = [&](const Bytes& holder, int at, const Bytes* second) {
    std::vector<DiscEntry> v;
    for (int f = 0; f < 3; f++)
      v.push_back(discFile(paths[f], f == at ? holder : second && f == (at + 1) % 3 ? *second : discPattern(30000, 40 + f)));
    return v;
  };
  const std::string dir = discTempDir("fontany");
  const std::string where = std::string(paths[in]) + " lead " + std::to_string(lead);
  dataReportReset();
  ASSERT_TRUE(finderDiscOpen(dir, "any", files(placed, in, nullptr)));
  EXPECT_EQ(fontLayoutFromDisc(nullptr), 0) << where << ": " << dataReportMissing();
  finderDiscClose();

  Bytes told = placed;
  told[lead + 5002 + 4 * 0x0E] ^= 1;  // code 0x8261 where the encoding puts 0x8260
  dataReportReset();
  ASSERT_TRUE(finderDiscOpen(dir, "told", files(told, in, nullptr)));
  EXPECT_EQ(fontLayoutFromDisc(nullptr), -1);
  char want[160];
  snprintf(want, sizeof want, "FONT_LAYOUT: nearest place %s+0x%zx: row 14 byte 0 is 33377, not 33376", paths[in],
           lead + 5002);
  std::string log = dataReportLines(DATA_MISSING);
  EXPECT_NE(log.find(want), std::string::npos) << where << ": " << log;
  finderDiscClose();

  dataReportReset();
  ASSERT_TRUE(finderDiscOpen(dir, "twice", files(placed, in, &clean)));
  EXPECT_EQ(fontLayoutFromDisc(nullptr), -1);
  log = dataReportLines(DATA_MISSING);
  EXPECT_NE(log.find("FONT_LAYOUT: two places, none taken: "), std::string::npos) << log;
  EXPECT_NE(log.find(std::string(paths[(in + 1) % 3]) + "+0x138a"), std::string::npos) << log;
  finderDiscClose();
  dataReportReset();
  discRemoveTree(dir);
}

}  // namespace
