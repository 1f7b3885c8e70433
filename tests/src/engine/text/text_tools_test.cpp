#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/file.h"
#include "engine/heap.h"
#include "engine/pad.h"
#include "engine/text.h"
#include "fixtures/text/font_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct TextTest : ::testing::Test {
  void SetUp() override { ASSERT_EQ(installFontFixture(), 0); }
};

// Layout width of one-byte glyph code c in style 1.
int w(int c) { return 1 + fontFixtureInk(0, false, c - 4); }
int icon(int n) { return 1 + fontFixtureInk(0, true, n - 1); }

// Six texts as a window holds them; the bytes stay alive in `store`.
struct Texts {
  TextBuffer t[6]{};
  std::vector<Bytes> store = std::vector<Bytes>(6);
  void set(int i, Bytes b, bool sjis = false) {
    store[i] = b;
    store[i].push_back(0);
    t[i] = TextBuffer{store[i].data(), (int16_t)store[i].size(), (int16_t)b.size(), 0, (int16_t)sjis};
  }
};

using MeasureText = TextTest;

TEST_F(MeasureText, Widths) {
  struct Case {
    Bytes text;
    bool sjis;
    int16_t spacing;
    int width;
  } cases[] = {
      {{4, 5, 6}, false, 0, w(4) + w(5) + w(6)},
      {{4, 2, 1, 70, 80, 90}, false, 0, w(70) + w(80) + w(90)},
      {{70, 80, 90, 2, 1, 4}, false, 0, w(70) + w(80) + w(90)},
      {{4, 5, 2, 3}, false, 0, w(4) + w(5)},
      {{4, 2, 3, 70, 80}, false, 0, w(70) + w(80)},
      {{4, 1, 5, 234, 3, 9}, false, 8, 40},
      {{1, 0x7F}, false, 0, 0},
      {{1, 0x7F}, false, 8, 0},
      {{1, 1}, false, 0, 4},  // the blank space keeps its advance
      {{1, 7, 4}, false, 0, icon(7) + w(4)},
      {{234}, false, 0, w(4)},
      {{255, 255}, false, 0, 2 * w(4)},
      {{4, 2, 4, 80, 80, 80, 4}, false, 0, 2 * w(4)},
      {{4, 2, 6, 80, 4}, false, 0, 2 * w(4)},
      {{4, 2, 10, 4}, false, 0, w(4)},
      {{4, 2, 200, 4, 4}, false, 0, w(4)},
      {{4, 0, 5}, false, 0, w(4)},
      {{4, 2}, false, 0, w(4)},
      {{0x82, 0x4F, 10, 0x82, 0x50, 0x82, 0x51}, true, 0, w(5) + w(6)},
      {{0x82, 0x4F, 0x81, 0x46, 0x90, 0x90}, true, 0, w(4) + icon(7) + w(4)},
      {{0x82, 0x4F, 0x81, 0x46}, true, 8, 16},
  };
  for (const Case& c : cases) {
    Texts texts;
    texts.set(0, c.text, c.sjis);
    EXPECT_EQ(measureText(&texts.t[0], &FONT.styles[1], c.spacing), c.width) << c.text.size() << " " << (int)c.text[0];
  }
  TextBuffer empty{};
  EXPECT_EQ(measureText(&empty, &FONT.styles[1], 0), 0);
  Texts texts;
  texts.set(0, {4, 5});
  EXPECT_EQ(measureText(&texts.t[0], &FONT.styles[0], 0), 0) << "the empty style has no glyphs";
}

TEST_F(MeasureText, InsertsReachOnlyTheTextsAfterIt) {
  Texts texts;
  texts.set(1, {5, 2, 5, 4, 6});
  texts.set(5, {7, 7});
  struct Case {
    Bytes main;
    int width;
  } cases[] = {
      {{4, 2, 5, 1, 4}, w(4) + w(5) + w(7) + w(7) + w(6) + w(4)},
      {{2, 5, 5}, 2 * w(7)},
      {{4, 2, 5, 0, 4}, 2 * w(4)},
      {{4, 2, 5, 6, 4}, 2 * w(4)},
      {{4, 2, 5, 255, 4}, 2 * w(4)},
      {{4, 2, 5}, w(4)},
      {{4, 2, 5, 2, 4}, 2 * w(4)},  // text 2 holds nothing
  };
  for (const Case& c : cases) {
    texts.set(0, c.main);
    EXPECT_EQ(measureText(&texts.t[0], &FONT.styles[1], 0), c.width) << (int)c.main[c.main.size() > 3 ? 3 : 0];
  }
  // Reached from text 0, text 1's insert 4 is text 5; its insert 5 would be past the six.
  texts.set(0, {2, 5, 1});
  texts.set(1, {2, 5, 4, 2, 5, 5});
  EXPECT_EQ(measureText(&texts.t[0], &FONT.styles[1], 0), 2 * w(7));
}

using ConvertText = TextTest;

TEST_F(ConvertText, BothWays) {
  Bytes one = {4, 13, 14, 39, 40, 65, 66, 200, 233};
  one.push_back(0);
  uint8_t two[64] = {};
  convertText(two, one.data(), 0);
  EXPECT_EQ(Bytes(two, two + 6), (Bytes{0x82, 0x4F, 0x82, 0x58, 0x82, 0x60}));
  EXPECT_EQ(Bytes(two + 16, two + 18), (Bytes{0x81, 0x60}));
  uint8_t back[64] = {};
  convertText(back, two, 1);
  EXPECT_EQ(Bytes(back, back + one.size()), one);

  struct Case {
    Bytes in;
    int mode;
    Bytes out;
  } cases[] = {
      {{1, 9}, 0, {0x81, 0x48}},
      {{1, 2, 4}, 0, {0x81, 0x41, 0x82, 0x4F}},
      {{2, 1}, 0, {0x81, 0x40}},
      {{1, 200}, 0, {}},
      {{1}, 0, {}},
      {{0x81, 0x48}, 1, {230}},
      {{0x81, 0x41, 0x82, 0x4F}, 1, {1, 2, 4}},
      {{0x90, 0x90, 0x82, 0x50}, 1, {5}},
      {{0x82, 0x4F, 0x82}, 1, {4}},
      {{4, 5}, 2, {}},
  };
  for (const Case& c : cases) {
    Bytes in = c.in;
    in.push_back(0);
    uint8_t out[16];
    memset(out, 0xEE, sizeof out);
    convertText(out, in.data(), c.mode);
    Bytes got(out, out + c.out.size());
    EXPECT_EQ(got, c.out) << (int)c.in[0] << " mode " << c.mode;
    EXPECT_EQ(out[c.out.size()], 0xEE) << "nothing more is written";
  }
}

TEST(TextTools, StringTables) {
  const uint8_t table[] = {2, 0, 0, 0, 12, 0, 0, 0, 14, 0, 0, 0, 4, 0, 5, 6, 0};
  EXPECT_EQ(getString(table, 0), table + 12);
  EXPECT_EQ(getString(table, 1), table + 14);
  EXPECT_EQ(getString(table, 2), nullptr);
  EXPECT_EQ(getString(table, -1), nullptr);
  const uint8_t none[] = {0, 0, 0, 0};
  EXPECT_EQ(getString(none, 0), nullptr);

  // A table on the heap, as a file of the disc is: offsets and texts past its
  // bytes give no text, whatever the bytes after it hold.
  const uint8_t disc[] = {6, 0, 0, 0, 28, 0, 0, 0, 29, 0, 0, 0, 0xFF, 0, 0, 0, 33, 0, 0, 0,
                          30, 0, 0, 0, 32, 0, 0, 0, 1, 2, 'a', 0, 2, 4};
  uint8_t* held = (uint8_t*)HEAP.alloc((int32_t)sizeof disc, HEAP_TAG_MODE);
  ASSERT_NE(held, nullptr);
  memcpy(held, disc, sizeof disc);
  EXPECT_EQ(getString(held, 0), held + 28);  // code 1 takes the 2 after it as its argument
  EXPECT_EQ(getString(held, 1), held + 29);  // an operation past the table ends the text
  EXPECT_EQ(getString(held, 2), nullptr);    // offset past the file
  EXPECT_EQ(getString(held, 3), nullptr);    // runs to the file's end unended
  EXPECT_EQ(getString(held, 4), held + 30);
  EXPECT_EQ(getString(held, 5), nullptr);    // a control code whose arguments the file cuts
  EXPECT_EQ(getString(held, 6), nullptr);    // index past the count
  held[0] = 200;                             // a count whose offsets lie past the file
  EXPECT_EQ(getString(held, 150), nullptr);
  HEAP.free(held);

  TextTools tools;
  memset(&tools, 0xAB, sizeof tools);
  initTextTools(&tools);
  EXPECT_EQ(TEXT_TOOLS, &tools);
  EXPECT_EQ(tools.getString, getString);
  EXPECT_EQ(tools.measure, measureText);
  EXPECT_EQ(tools.convert, convertText);
}

// One-sector text files served by number; a file's bytes past its data are 0xFF,
// so only a NUL inside the data ends a string.
std::vector<Bytes> gTextFiles(8);
int textExists(int32_t f) { return f >= 1 && f < 8 && !gTextFiles[f].empty(); }
int32_t oneSector(int32_t) { return 1; }
int32_t textSector(int32_t f) { return 500 + f; }
void noPos(int32_t, int32_t, CdlLOC*) {}
void textRead(int32_t f, int32_t, int32_t, void* buffer, int32_t* done) {
  memset(buffer, 0xFF, 2048);
  memcpy(buffer, gTextFiles[f].data(), gTextFiles[f].size());
  if (done) *done = 1;
}

TEST(TextTools, GameStringsComeFromTheLanguagesFileAndStayInsideIt) {
  FileTableFuncs savedTable = FILE_TABLE;
  auto savedRead = CD_READER.read;
  int32_t savedLanguage = LANGUAGE;
  FILE_TABLE = FileTableFuncs{textExists, oneSector, textSector, noPos};
  CD_READER.read = textRead;
  gTextFiles[3] = {3, 0, 0, 0, 16, 0, 0, 0, 0xFC, 0xFF, 0, 0, 0x00, 0x08, 0, 0, 0x0E, 0x0F, 0};
  gTextFiles[4] = {2, 0, 0, 0, 12, 0, 0, 0, 0xF8, 0x07, 0, 0, 0x10, 0};
  gTextFiles[5] = {0, 0, 0, 0};
  struct Case {
    int32_t language, index;
    const char* text;  // null: no string
  } cases[] = {
      {2, 0, "\x0E\x0F"},
      {3, 0, "\x10"},
      {2, 3, nullptr},  // past the count
      {2, -1, nullptr},
      {2, 1, nullptr},  // offset far past the file
      {2, 2, nullptr},  // offset just past the file
      {3, 1, nullptr},  // runs to the end of the file without a NUL
      {4, 0, nullptr},  // an empty table
      {5, 0, nullptr},  // no such file
  };
  for (const Case& c : cases) {
    LANGUAGE = c.language;
    const char* got = (const char*)getGameString(1, c.index);
    if (c.text) {
      ASSERT_NE(got, nullptr) << "language " << c.language << " string " << c.index;
      EXPECT_STREQ(got, c.text);
    } else {
      EXPECT_EQ(got, nullptr) << "language " << c.language << " string " << c.index;
    }
  }
  FILE_CACHE.freeAll();
  FILE_CACHE.pending = 0;
  FILE_TABLE = savedTable;
  CD_READER.read = savedRead;
  LANGUAGE = savedLanguage;
}

}  // namespace
