/*
 * Tests how lang files and lang packs are read into a document and built back into bytes. The main
 * rule is that an unchanged document rebuilds into exactly the file it came from, including shared
 * strings, gaps, missing NULs and raw pack parts, so the document has to record layout as well as
 * text. Each test parses bytes into a FileDoc, looks at or edits the strings through tcDocLang and
 * tcSetText, and may rebuild and parse again. The last test repeats the same rule over randomly
 * damaged files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/text_file.h"
#include "fixtures/text/text_fixtures.h"
#include "qzk_test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Zeroed at the start because the destructor also runs after a refused parse, as in fileParseErr.
struct FileDoc {
  TcDoc d{};
  ~FileDoc() { tcDocFree(&d); }
};

// Copies the built bytes into a vector and frees the original at once, so tests can compare files
// by value.
Bytes build(const TcDoc* d) {
  size_t len = 0;
  uint8_t* b = tcDocBuild(d, &len);
  EXPECT_NE(b, nullptr);
  Bytes out(b, b + len);
  free(b);
  return out;
}

// Returns "" for a file that parses. For a refused one it also checks that the document is left as
// an empty non-pack, without strings from the attempt.
std::string fileParseErr(const Bytes& b) {
  FileDoc doc;
  char err[64] = "";
  int rc = tcDocParse(b.data(), b.size(), &doc.d, err, sizeof err);
  if (rc == 0) return "";
  EXPECT_EQ(doc.d.isPack, 0);
  EXPECT_EQ(doc.d.lang.count, 0);
  return err;
}

// Turns a null answer into "<null>", so an index out of range can be compared like any other
// result.
std::string entry(const TcLang* lang, int i) {
  char* t = tcEntryText(lang, i);
  std::string s = t ? t : "<null>";
  free(t);
  return s;
}

TEST(TextFile, PythonBuiltFilesRebuildIdentically) {
  std::string dir = textFixtureDir(QZK_SOURCE_DIR);
  ASSERT_FALSE(dir.empty());
  for (const char* name : {"shared_gap_tails.bin", "no_nul.bin", "pack.bin", "odd_end.bin"}) {
    std::string path = dir + "/" + name;
    Bytes in = readFileBytes(path);
    ASSERT_FALSE(in.empty()) << name;
    FileDoc doc;
    char err[64] = "";
    ASSERT_EQ(tcDocParse(in.data(), in.size(), &doc.d, err, sizeof err), 0) << name << ": " << err;
    Bytes out = build(&doc.d);
    std::string rebuilt = path + ".rebuilt";
    ASSERT_TRUE(writeFileBytes(rebuilt, out.data(), out.size()));
    // cmp -s prints nothing and exits with 0 only when both files hold the same bytes.
    EXPECT_EQ(system(("cmp -s " + path + " " + rebuilt).c_str()), 0) << name;
    unlink(rebuilt.c_str());
  }
}

TEST(TextFile, ReadsSharedStringsGapAndTails) {
  Bytes in = readFileBytes(textFixtureDir(QZK_SOURCE_DIR) + "/shared_gap_tails.bin");
  FileDoc doc;
  ASSERT_EQ(tcDocParse(in.data(), in.size(), &doc.d, nullptr, 0), 0);
  // Part -1 asks for the strings of a file that is no pack; asking such a file for part 0 gives
  // null.
  TcLang* lang = tcDocLang(&doc.d, -1);
  ASSERT_NE(lang, nullptr);
  EXPECT_EQ(tcDocLang(&doc.d, 0), nullptr);
  ASSERT_EQ(lang->count, 6);
  EXPECT_EQ(lang->gapLen, 4u);
  // Entries 1 and 3 point at one stored string, which the equal slots record. Without that, a
  // rebuild would write the string twice and the file would grow.
  EXPECT_EQ(lang->entries[1].slot, lang->entries[3].slot);
  EXPECT_EQ(entry(lang, 1), "He A");
  EXPECT_EQ(entry(lang, 3), "He A");
  EXPECT_EQ(entry(lang, 6), "<null>");
  EXPECT_EQ(entry(lang, -1), "<null>");
  EXPECT_EQ(lang->entries[0].hasTail, 0);
  EXPECT_EQ(lang->entries[2].hasTail, 1);  // junk after the NUL
  EXPECT_EQ(lang->entries[4].hasTail, 1);  // zeros beyond the next multiple of 4
  EXPECT_EQ(lang->entries[5].tailLen, 3u);  // trailing zeros after the last string
}

// Changing one of two entries that share a string must leave the other alone. The edited document
// is built and parsed again, so the split is checked in the file's bytes and not just in memory.
TEST(TextFile, SetTextUnsharesAString) {
  Bytes in = readFileBytes(textFixtureDir(QZK_SOURCE_DIR) + "/shared_gap_tails.bin");
  FileDoc doc;
  ASSERT_EQ(tcDocParse(in.data(), in.size(), &doc.d, nullptr, 0), 0);
  char err[64] = "";
  ASSERT_EQ(tcSetText(&doc.d.lang, 3, "New", err, sizeof err), 0) << err;
  // There are six entries, so 6 is the first index out of range.
  EXPECT_EQ(tcSetText(&doc.d.lang, 6, "x", err, sizeof err), -1);
  EXPECT_STREQ(err, "index out of range (0..5)");
  EXPECT_EQ(tcSetText(&doc.d.lang, 0, "\t", err, sizeof err), -1);
  EXPECT_STREQ(err, "character U+0009 has no encoding (position 0)");
  Bytes out = build(&doc.d);
  FileDoc again;
  ASSERT_EQ(tcDocParse(out.data(), out.size(), &again.d, nullptr, 0), 0);
  const TcLang* l = &again.d.lang;
  EXPECT_EQ(entry(l, 1), "He A");
  EXPECT_EQ(entry(l, 3), "New");
  EXPECT_NE(l->entries[1].slot, l->entries[3].slot);
  // Strings are written in entry order: entry 3's string follows entry 2's.
  EXPECT_LT(l->entries[2].slot, l->entries[3].slot);
  EXPECT_LT(l->entries[3].slot, l->entries[4].slot);
}

// hasTail set with a tailLen of 0 is how the document remembers that nothing follows the string,
// not even its NUL. An ordinary string has hasTail 0 instead, so the two fields must be read
// together.
TEST(TextFile, StringWithoutNulGetsNoNulAdded) {
  Bytes in = readFileBytes(textFixtureDir(QZK_SOURCE_DIR) + "/no_nul.bin");
  FileDoc doc;
  ASSERT_EQ(tcDocParse(in.data(), in.size(), &doc.d, nullptr, 0), 0);
  const TcEntry& e = doc.d.lang.entries[0];
  EXPECT_EQ(e.bodyLen, 4u);
  EXPECT_EQ(e.hasTail, 1);
  EXPECT_EQ(e.tailLen, 0u);
  EXPECT_EQ(doc.d.lang.entries[1].bodyLen, 0u);
}

// Parts 0 and 2 hold strings; part 1 is three raw bytes and part 3 is empty. tcDocLang gives null
// for a raw part, for a number past the last part, and for -1, which fits only a file that is no
// pack.
TEST(TextFile, PackKeepsRawParts) {
  Bytes in = readFileBytes(textFixtureDir(QZK_SOURCE_DIR) + "/pack.bin");
  FileDoc doc;
  ASSERT_EQ(tcDocParse(in.data(), in.size(), &doc.d, nullptr, 0), 0);
  ASSERT_EQ(doc.d.isPack, 1);
  ASSERT_EQ(doc.d.partCount, 4);
  EXPECT_EQ(doc.d.parts[0].isLang, 1);
  EXPECT_EQ(doc.d.parts[1].isLang, 0);
  EXPECT_EQ(doc.d.parts[1].rawLen, 3u);
  EXPECT_EQ(doc.d.parts[2].isLang, 1);
  EXPECT_EQ(doc.d.parts[3].rawLen, 0u);
  EXPECT_EQ(tcDocLang(&doc.d, -1), nullptr);
  EXPECT_EQ(tcDocLang(&doc.d, 1), nullptr);
  EXPECT_EQ(tcDocLang(&doc.d, 4), nullptr);
  TcLang* p0 = tcDocLang(&doc.d, 0);
  ASSERT_NE(p0, nullptr);
  // The label is the name set between the speaker tags at the start of entry 1. Entry 0 has no
  // such tags and gives null. The caller frees the label.
  char* label = tcSpeakerLabel(p0, 1);
  EXPECT_STREQ(label, "N");
  free(label);
  EXPECT_EQ(tcSpeakerLabel(p0, 0), nullptr);
  // tcEntryText shows control bytes as hex tags, while tcDocToJson writes this same entry as
  // {pagina}.
  EXPECT_EQ(entry(tcDocLang(&doc.d, 2), 0), "{0202}{0202}{03}");
}

TEST(TextFile, RefusesWhatIsNeitherKind) {
  // Lays the words out as little-endian 32-bit values whatever the byte order of the host.
  auto le = [](std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words)
      for (int k = 0; k < 4; k++) b.push_back((uint8_t)(w >> (8 * k)));
    return b;
  };
  const char* msg = "not a lang file or lang pack";
  EXPECT_EQ(fileParseErr(le({0, 8})), msg);                         // count 0
  EXPECT_EQ(fileParseErr({1, 0, 0, 0, 8, 0, 0}), msg);              // 7 bytes
  EXPECT_EQ(fileParseErr(le({1, 4})), msg);                         // offset inside the table
  EXPECT_EQ(fileParseErr(le({1, 9})), msg);                         // offset past the end
  // Four bytes for each of 0x40000000 entries is 2^32, which wraps to 0 in 32 bits, so the size
  // check has to be done in a wider type or by division.
  EXPECT_EQ(fileParseErr(le({0x40000000, 8})), msg);                // table larger than the file
  EXPECT_EQ(fileParseErr(le({8, 4, 1, 8, 0})), msg);                // pack offsets going down
  EXPECT_EQ(fileParseErr(le({12, 12, 12})), msg);                   // pack without a lang file behind
  EXPECT_EQ(fileParseErr(le({2, 12, 4})), msg);                     // a later offset inside the table
  // Both offsets lie behind the 12-byte table, but the second goes back to a place no earlier
  // entry used. Going back is accepted two cases below, where the third entry repeats the first
  // one's offset, 16.
  EXPECT_EQ(fileParseErr(le({2, 16, 12, 0x0E, 0x0F})), msg);        // strings running backwards
  EXPECT_EQ(fileParseErr(le({2, 12, 13, 0x0E0E0E0E})), msg);        // a string off its multiple of 4
  EXPECT_EQ(fileParseErr(le({3, 16, 20, 16, 0x0E, 0x0F})), "");     // a string shared by a later entry
  // The table takes 4 + 4 = 8 bytes, so offset 8 is both the end of the table and the end of the
  // file.
  EXPECT_EQ(fileParseErr(le({1, 8})), "");                          // one empty string at the end
  EXPECT_EQ(fileParseErr(le({8, 8, 1, 8})), "");                    // pack: lang part, empty raw part
}

}  // namespace

namespace {

// Damaged files never read or write out of bounds (the sanitizer build
// watches), and whatever parses rebuilds into the very same bytes: the text
// layer serves rebuilt files, so a file read differently would change text.
TEST(TextFile, DamagedFilesAreHandledSafelyAndWhatParsesRebuildsIdentically) {
  std::mt19937 rng(99);
  for (const char* name : {"shared_gap_tails.bin", "pack.bin", "no_nul.bin"}) {
    Bytes good = readFileBytes(textFixtureDir(QZK_SOURCE_DIR) + "/" + name);
    ASSERT_FALSE(good.empty());
    for (int n = 0; n < 2000; n++) {
      Bytes b = good;
      // Changes one to four bytes. Two times in three the new value is below 80, otherwise it can
      // be any byte.
      for (int k = 1 + rng() % 4; k > 0; k--) b[rng() % b.size()] = (uint8_t)(rng() % 3 ? rng() % 80 : rng());
      if (rng() % 4 == 0) b.resize(rng() % b.size());
      FileDoc doc;
      // Refusing a damaged file is a good answer; only files that parse have to rebuild.
      if (tcDocParse(b.data(), b.size(), &doc.d, nullptr, 0) != 0) continue;
      // The fixed seed makes the case number in the message enough to find the same bytes again.
      ASSERT_EQ(build(&doc.d), b) << name << " case " << n;
    }
  }
}

}  // namespace
