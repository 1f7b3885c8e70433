/*
 * Checks the numbering that ties a language and a text file to one file number, and the lookups
 * between numbers, base names, folders and disc file names. The first test walks all pairs, turns
 * each into a number and back, and marks the number as used so that a duplicate shows. The second
 * pins fixed values and the refusals at the edges. The numbers follow 7 * file + language + 3, so
 * file 49 in language 4 is 350.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/text_numbering.h"

namespace {

TEST(TextNumbering, NamesAndNumbersOfEveryFile) {
  // Indexed by the number itself, hence 351 places for 1 to 350.
  int seen[351] = {};
  for (int k = 0; k < TD_BASE_COUNT; k++) {
    ASSERT_EQ(tdFileFromBase(tdFileBase(k)), k);
    EXPECT_EQ(strlen(tdFileBase(k)), 6u);
    for (int lang = 0; lang < TD_DISC_LANG_COUNT; lang++) {
      int n = tdIndexOf(lang, k);
      ASSERT_GE(n, 1);
      ASSERT_LE(n, 350);
      // The old value is 0 only on the first visit, so this line also proves that no two pairs
      // share a number.
      EXPECT_EQ(seen[n]++, 0) << "number " << n << " given twice";
      int l = -1, kk = -1;
      ASSERT_EQ(tdFromIndex(n, &l, &kk), 1);
      EXPECT_EQ(l, lang);
      EXPECT_EQ(kk, k);
      // Taking off the language's slot and adding 1 gives the first number in the file's group of
      // seven, the one that tdStageTextK accepts.
      EXPECT_EQ(tdStageTextK(n - LANG_SLOTS[lang] + 1), k);
    }
    // es-419 has no number or name of its own and shares those of Spanish, language 4.
    EXPECT_EQ(tdIndexOf(TD_LANG_ES419, k), tdIndexOf(4, k));
    char a[16], b[16];
    ASSERT_EQ(tdFileName(TD_LANG_ES419, k, a, sizeof a), 0);
    ASSERT_EQ(tdFileName(4, k, b, sizeof b), 0);
    EXPECT_STREQ(a, b);
  }
}

TEST(TextNumbering, Table) {
  // Numbers 1, 2 and 8 belong to no language, and refused numbers must leave both outputs at -1.
  struct Case {
    int index, result, lang, k;
  } fromIndex[] = {{3, 1, 0, 0}, {7, 1, 4, 0}, {350, 1, 4, 49}, {10, 1, 0, 1}, {1, 0, -1, -1},
                   {2, 0, -1, -1}, {8, 0, -1, -1}, {351, 0, -1, -1}, {0, 0, -1, -1}, {-4, 0, -1, -1}};
  for (const Case& c : fromIndex) {
    int lang = -1, k = -1;
    EXPECT_EQ(tdFromIndex(c.index, &lang, &k), c.result) << c.index;
    EXPECT_EQ(lang, c.lang) << c.index;
    EXPECT_EQ(k, c.k) << c.index;
  }
  EXPECT_EQ(tdFromIndex(5, nullptr, nullptr), 1);

  struct StageCase {
    int number, k;
  } stage[] = {{169, 24}, {183, 26}, {1, 0}, {344, 49}, {170, -1}, {351, -1}, {0, -1}, {-6, -1}};
  for (const StageCase& c : stage) EXPECT_EQ(tdStageTextK(c.number), c.k) << c.number;

  EXPECT_STREQ(tdFileBase(24), "STAREA");
  EXPECT_STREQ(tdFileBase(49), "QVR900");
  EXPECT_EQ(tdFileBase(50), nullptr);
  EXPECT_EQ(tdFileBase(-1), nullptr);
  EXPECT_EQ(tdFileFromBase("talk00"), -1);
  EXPECT_EQ(tdFileFromBase(nullptr), -1);
  EXPECT_EQ(tdFileFromBase("TALK00"), 28);
  EXPECT_STREQ(tdLangDir(5), "es-419");
  EXPECT_STREQ(tdLangDir(3), "ger");
  EXPECT_EQ(tdLangDir(6), nullptr);
  EXPECT_EQ(tdLangDir(-1), nullptr);
  EXPECT_STREQ(tdDiscDir(5), "SPN");
  EXPECT_STREQ(tdDiscDir(3), "GER");
  EXPECT_EQ(tdDiscDir(6), nullptr);
  EXPECT_EQ(tdIndexOf(6, 0), -1);
  EXPECT_EQ(tdIndexOf(0, 50), -1);
  EXPECT_EQ(tdIndexOf(0, -1), -1);

  char name[16];
  // Twelve characters and the terminator need 13 bytes; a buffer of 12 is refused, not filled with
  // a shortened name.
  EXPECT_EQ(tdFileName(0, 0, name, 12), -1);
  EXPECT_EQ(tdFileName(0, 0, name, 13), 0);
  EXPECT_STREQ(name, "ESAMTMAP.BIN");
  EXPECT_EQ(tdFileName(3, 28, name, sizeof name), 0);
  EXPECT_STREQ(name, "DSTALK00.BIN");
  EXPECT_EQ(tdFileName(6, 0, name, sizeof name), -1);
  EXPECT_EQ(tdFileName(0, 50, name, sizeof name), -1);
}

}  // namespace
