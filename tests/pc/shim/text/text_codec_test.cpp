/*
 * Checks the conversion of game text bytes to UTF-8 and back, where bytes without a character are
 * written as hex escapes in braces. Tables of cases fix the exact text, bytes and error messages.
 * Other tests send byte strings through the whole chain, decode, tag words, escapes and encode,
 * and expect the same bytes at the end. The codec hands out allocated memory, which the small
 * helpers copy and free. The test of the extension rows also starts /usr/bin/python3 and fails
 * where it is not there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/text_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the codec's allocated string before freeing it; a null becomes "<null>", so it shows up
// as a failed comparison and not as a crash.
std::string decode(const Bytes& b) {
  char* t = tcDecode(b.data(), b.size());
  std::string s = t ? t : "<null>";
  free(t);
  return s;
}

// Encodes; answers the bytes, or the message prefixed by "ERR:".
std::string encodeOrErr(const std::string& text, Bytes* out) {
  // Starts as null so that the check after a failure can show that no buffer was handed out, which
  // would leak here.
  uint8_t* bytes = nullptr;
  size_t len = 0;
  char err[128] = "";
  if (tcEncode(text.c_str(), &bytes, &len, err, sizeof err) != 0) {
    EXPECT_EQ(bytes, nullptr);
    return std::string("ERR:") + err;
  }
  // The buffer is one byte longer than len says; the NUL is not counted and does not go into the
  // result.
  EXPECT_EQ(bytes[len], 0) << "a NUL follows the data";
  out->assign(bytes, bytes + len);
  free(bytes);
  return "";
}

// Takes over the string it is given and frees it, so a call of tcPrettify or tcUglify can be
// passed in directly.
std::string wrap(char* s) {
  std::string r = s ? s : "<null>";
  free(s);
  return r;
}

// Decode, show tag words, hide them again, encode.
Bytes throughDocumentForm(const Bytes& in) {
  std::string pretty = wrap(tcPrettify(decode(in).c_str()));
  std::string ugly = wrap(tcUglify(pretty.c_str()));
  Bytes out;
  EXPECT_EQ(encodeOrErr(ugly, &out), "") << pretty;
  return out;
}

// Bytes are taken from left to right, and 01 and 02 take the next byte with them. So 02 02 02 is a
// pair and a lone 02, and 03 01 01 is a lone 03 and then a space. After E8 the last 01 has no
// partner and stands alone. Digits start at 04, capitals at 0E and small letters at 28. A pair
// with no character, such as 01 FF, stays one escape of four digits.
TEST(TextCodec, DecodesEachByteClass) {
  struct Case {
    Bytes in;
    const char* text;
  } cases[] = {
      {{0x01, 0x01}, " "},
      {{0x01, 0x02}, "{0102}"},
      {{0xE8, 0x01}, "{e8}{01}"},
      {{0x02, 0x02, 0x02}, "{0202}{02}"},
      {{0x02, 0x01}, "\n"},
      {{0x02}, "{02}"},
      {{0x00}, "{00}"},
      {{0x03}, "{03}"},
      {{0x42}, "{42}"},
      {{0xE8}, "{e8}"},
      {{0x04, 0x0D, 0x0E, 0x27, 0x28, 0x41}, "09AZaz"},
      {{0xE6, 0xE7, 0xE9}, "?!~"},
      {{0x01, 0x04, 0x04}, ",0"},
      {{0x01, 0x4A}, "\xCE\xB2"},
      {{0x01, 0x12}, "\xE2\x8B\xAF"},
      {{0x03, 0x01, 0x01}, "{03} "},
      {{0x01, 0xFF}, "{01ff}"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.in), c.text);
}

// In "Hi, you!" the H is 0E + 7 = 15 and the i is 28 + 8 = 30, all in hex, while the comma and the
// space take two bytes each, 01 04 and 01 01.
TEST(TextCodec, EncodesTextAndEscapes) {
  struct Case {
    const char* text;
    Bytes out;
  } cases[] = {
      {"Hi, you!", {0x15, 0x30, 0x01, 0x04, 0x01, 0x01, 0x40, 0x36, 0x3C, 0xE7}},
      {"a\nb", {0x28, 0x02, 0x01, 0x29}},
      {"{0202}{02}", {0x02, 0x02, 0x02}},
      {"{01ff}{e8}", {0x01, 0xFF, 0xE8}},
      {"\xC2\xBA", {0x01, 0x72}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(encodeOrErr(c.text, &out), "") << c.text;
    EXPECT_EQ(out, c.out) << c.text;
  }
}

// Positions count bytes, not characters: after the two bytes of an e with acute, the euro sign is
// at 2. An escape needs small hex digits, two or four of them; otherwise its brace is taken as a
// plain character, which has no encoding. Overlong forms, surrogates (ED A0 80) and values past
// U+10FFFF (F4 90 80 80) are invalid UTF-8. A zero byte is refused in either half of a pair, since
// it would end the string in the game.
TEST(TextCodec, RefusesWithExactMessages) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"{0A}", "character U+007B has no encoding (position 0)"},
      {"{0}", "character U+007B has no encoding (position 0)"},
      {"ab{", "character U+007B has no encoding (position 2)"},
      {"\t", "character U+0009 has no encoding (position 0)"},
      {"ab\r", "character U+000D has no encoding (position 2)"},
      {"\xC3\xA9\xE2\x82\xAC", "character U+20AC has no encoding (position 2)"},
      {"x\xF0\x9F\x98\x80", "character U+1F600 has no encoding (position 1)"},
      {"\xC0\x80", "invalid UTF-8 at position 0"},
      {"a\xE0\x80\x80", "invalid UTF-8 at position 1"},
      {"ab\xED\xA0\x80", "invalid UTF-8 at position 2"},
      {"\xF4\x90\x80\x80", "invalid UTF-8 at position 0"},
      {"\xF0\x80\x80\x80", "invalid UTF-8 at position 0"},
      {"\xF5\x80\x80\x80", "invalid UTF-8 at position 0"},
      {"a\x80", "invalid UTF-8 at position 1"},
      {"\xC3", "invalid UTF-8 at position 0"},
      {"\xC3(", "invalid UTF-8 at position 0"},
      {"\xE2\x82", "invalid UTF-8 at position 0"},
      {"AB{00}CD", "{00} would put a NUL into a game string (position 2)"},
      {"{0100}", "{0100} would put a NUL into a game string (position 0)"},
      {"x\n{0001}", "{0001} would put a NUL into a game string (position 2)"},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_EQ(encodeOrErr(c.text, &out), std::string("ERR:") + c.message) << c.text;
  }
  uint8_t* bytes = nullptr;
  size_t len = 0;
  // A caller may leave out the message: null with size 0 still gives -1. With a real buffer and
  // size 0, not even a closing NUL may be written, so the 'x' has to stay.
  EXPECT_EQ(tcEncode("\t", &bytes, &len, nullptr, 0), -1);
  char tiny[1] = {'x'};
  EXPECT_EQ(tcEncode("\t", &bytes, &len, tiny, 0), -1);
  EXPECT_EQ(tiny[0], 'x');
}

// The rows must be the characters their names say; the names come from
// Python's Unicode database, not from our table.
TEST(TextCodec, ExtensionRowsAreTheNamedCharacters) {
  // The order matters as well as the names: row i here is compared with kExt[i], so a new row has
  // to go into both tables at the same place.
  static const struct {
    uint8_t b;
    const char* name;
  } names[] = {
      {0x01, "space"}, {0x04, "comma"}, {0x05, "full stop"}, {0x07, "colon"}, {0x08, "semicolon"},
      {0x0B, "circumflex accent"}, {0x0C, "low line"}, {0x0F, "solidus"}, {0x12, "midline horizontal ellipsis"},
      {0x13, "apostrophe"}, {0x14, "quotation mark"}, {0x15, "left parenthesis"}, {0x16, "right parenthesis"},
      {0x19, "plus sign"}, {0x1A, "hyphen-minus"}, {0x1C, "equals sign"}, {0x1D, "less-than sign"},
      {0x1E, "greater-than sign"}, {0x2A, "percent sign"}, {0x2B, "ampersand"},
      {0x3B, "inverted exclamation mark"}, {0x3D, "section sign"}, {0x3E, "micro sign"},
      {0x3F, "inverted question mark"}, {0x40, "latin capital letter a with tilde"},
      {0x41, "latin capital letter a with diaeresis"}, {0x43, "latin capital letter ae"},
      {0x44, "latin capital letter c with cedilla"}, {0x45, "latin capital letter n with tilde"},
      {0x46, "latin capital letter o with tilde"}, {0x47, "latin capital letter o with diaeresis"},
      {0x48, "latin capital letter o with stroke"}, {0x49, "latin capital letter u with diaeresis"},
      {0x4A, "greek small letter beta"}, {0x4B, "latin small letter a with grave"},
      {0x4C, "latin small letter a with circumflex"}, {0x4D, "latin small letter a with tilde"},
      {0x4E, "latin small letter a with diaeresis"}, {0x4F, "latin small letter c with cedilla"},
      {0x50, "latin small letter e with grave"}, {0x51, "latin small letter e with acute"},
      {0x52, "latin small letter e with circumflex"}, {0x53, "latin small letter e with diaeresis"},
      {0x54, "latin small letter i with grave"}, {0x55, "latin small letter i with circumflex"},
      {0x56, "latin small letter i with diaeresis"}, {0x57, "latin small letter n with tilde"},
      {0x58, "latin small letter o with grave"}, {0x59, "latin small letter o with circumflex"},
      {0x5A, "latin small letter o with tilde"}, {0x5B, "latin small letter o with diaeresis"},
      {0x5C, "latin small letter u with grave"}, {0x5D, "latin small letter u with circumflex"},
      {0x5E, "latin small letter u with diaeresis"}, {0x5F, "latin small letter a with acute"},
      {0x60, "latin small letter i with acute"}, {0x61, "latin small letter o with acute"},
      {0x62, "latin small letter u with acute"}, {0x63, "latin capital letter a with circumflex"},
      {0x64, "latin capital letter e with circumflex"}, {0x65, "latin capital letter o with circumflex"},
      {0x66, "latin capital letter e with diaeresis"}, {0x67, "latin capital letter i with diaeresis"},
      {0x68, "latin capital letter a with acute"}, {0x69, "latin capital letter e with acute"},
      {0x6A, "latin capital letter i with acute"}, {0x6B, "latin capital letter o with acute"},
      {0x6C, "latin capital letter u with acute"}, {0x6D, "latin capital letter a with grave"},
      {0x6E, "latin capital letter e with grave"}, {0x6F, "latin capital letter i with grave"},
      {0x70, "latin capital letter o with grave"}, {0x71, "latin capital letter u with grave"},
      {0x72, "masculine ordinal indicator"},
  };
  // The loops below run to a fixed 74, so a change in the number of names must stop the test
  // before they index past the end.
  ASSERT_EQ(sizeof names / sizeof names[0], 74u);
  // One Python process prints all the names, one per line in table order, which saves starting it
  // 74 times.
  std::string script = "import unicodedata\nfor cp in [";
  for (int i = 0; i < 74; i++) {
    EXPECT_EQ(kExt[i].b, names[i].b) << "row " << i;
    script += std::to_string(kExt[i].cp) + ",";
  }
  script += "]: print(unicodedata.name(chr(cp)).lower())\n";
  // The script holds no quote, dollar or backslash, so it goes on the command line as it is.
  FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[128];
  for (int i = 0; i < 74; i++) {
    // An early end of the output means that Python failed or is not installed; going on would
    // compare old contents of the buffer.
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    // fgets keeps the line end, which the names in the table do not have.
    line[strcspn(line, "\n")] = 0;
    EXPECT_STREQ(line, names[i].name) << "code " << std::hex << (int)names[i].b;
    // Besides its name, each row has to survive the way to text and back as the pair 01 and its
    // code.
    Bytes pair = {0x01, kExt[i].b}, back;
    EXPECT_EQ(encodeOrErr(decode(pair), &back), "");
    EXPECT_EQ(back, pair);
  }
  // Python raises an error for a code point without a name, which gives an exit status other than
  // 0.
  EXPECT_EQ(pclose(p), 0);
}

// Tries 255 * 255 = 65025 strings. The loops start at 1 because tcEncode refuses a zero byte, so
// such a string could not come back.
TEST(TextCodec, EveryTwoByteStringSurvives) {
  // Game strings never hold a NUL (one ends them in files).
  for (int a = 1; a < 256; a++)
    for (int b = 1; b < 256; b++) {
      Bytes in = {(uint8_t)a, (uint8_t)b};
      ASSERT_EQ(throughDocumentForm(in), in) << a << " " << b;
    }
}

TEST(TextCodec, RandomStringsSurvive) {
  // The fixed seed gives the same strings on every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  // Control bytes are drawn often so that pairs, tag words and lone tails occur.
  const uint8_t frequent[] = {0x01, 0x02, 0x03, 0x07, 0x01, 0x02};
  for (int n = 0; n < 10000; n++) {
    // Lengths run from 0 to 39, so the empty string is tried too.
    Bytes in(rng() % 40);
    // About half of the bytes come from the short list, where 01 and 02 stand twice each; the
    // others are 1 to 255, never a NUL.
    for (uint8_t& c : in) c = rng() % 2 ? frequent[rng() % sizeof frequent] : (uint8_t)(1 + rng() % 255);
    ASSERT_EQ(throughDocumentForm(in), in) << decode(in);
  }
}

// Where matches could overlap, the one for {pagina} needs {03} right after two {0202}. With three
// of them before {03}, the first stays an escape and the last two join it. In {0202}{0202}{02}
// there is no {03}, so the first stays and the rest becomes {fin}. Each case is also turned back,
// so a tag word must stand for one sequence of escapes only.
TEST(TextCodec, TagWordsInTheirOrder) {
  struct Case {
    const char* escaped;
    const char* pretty;
  } cases[] = {
      {"{0202}{0202}{03}", "{pagina}"},
      {"{0202}{02}", "{fin}"},
      {"{0207}Bob{0207}Hi", "{hablante}Bob{hablante}Hi"},
      {"{0202}{0202}{02}", "{0202}{fin}"},
      {"{0202}{0202}{0202}{03}", "{0202}{pagina}"},
      {"a{0202}{0202}{03}b{0202}{02}", "a{pagina}b{fin}"},
      {"{0202}", "{0202}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap(tcPrettify(c.escaped)), c.pretty);
    EXPECT_EQ(wrap(tcUglify(c.pretty)), c.escaped);
  }
  // Decoded bytes 02 02 02 at the end show as {fin}.
  EXPECT_EQ(wrap(tcPrettify(decode({0x28, 0x02, 0x02, 0x02}).c_str())), "a{fin}");
}

// Tells three outcomes apart: a good reference (1), one that starts with "{speaker-of:" but is
// broken (0, malformed 1), and other text (0, malformed 0). The entry has one to six digits:
// 999999 passes and 1234567 does not. The name of 16 letters is refused because the buffer of 16
// has no room left for its NUL.
TEST(TextCodec, SpeakerReference) {
  struct Case {
    const char* text;
    int result;
    int malformed;
    const char* file;
    int entry;
    const char* rest;
  } cases[] = {
      {"{speaker-of:TALK00:12}Hi", 1, 0, "TALK00", 12, "Hi"},
      {"{speaker-of:TALK00:999999}", 1, 0, "TALK00", 999999, ""},
      {"{speaker-of:TALK00:}Hi", 0, 1, "", 0, nullptr},
      {"{speaker-of::12}Hi", 0, 1, "", 0, nullptr},
      {"{speaker-of:TALK00:1234567}", 0, 1, "", 0, nullptr},
      {"{speaker-of:TALK00:1a}", 0, 1, "", 0, nullptr},
      {"{speaker-of:TALK00}:1}", 0, 1, "", 0, nullptr},
      {"{speaker-of:TALK00:12", 0, 1, "", 0, nullptr},
      {"{speaker-of:ABCDEFGHIJKLMNOP:1}", 0, 1, "", 0, nullptr},
      {"{speaker:TALK00:12}", 0, 0, "", 0, nullptr},
      {"Hello", 0, 0, "", 0, nullptr},
  };
  for (const Case& c : cases) {
    char file[16] = "";
    // Starts at -1, which is no valid answer, so the check shows that the flag is written for
    // plain text too.
    int entry = 0, malformed = -1;
    const char* rest = nullptr;
    EXPECT_EQ(tcSpeakerRef(c.text, file, sizeof file, &entry, &rest, &malformed), c.result) << c.text;
    EXPECT_EQ(malformed, c.malformed) << c.text;
    EXPECT_STREQ(file, c.file);
    EXPECT_EQ(entry, c.entry);
    // After a failed call the rest is not looked at; the cases give null for it.
    if (c.rest) {
      EXPECT_STREQ(rest, c.rest);
    }
  }
}

}  // namespace
