/*
 * Tests the translation JSON of game text files from both ends: tcDocToJson writes a parsed
 * document out, tcJsonParse reads it back, tcApplyJson puts its strings into the document, and
 * tcDocBuild turns that into file bytes. Fixture files feed the document side, while the reader is
 * driven mainly by literal strings whose error messages are compared word for word. The small Doc
 * and Json owners free what the parsers allocate, also when an ASSERT leaves a test early. Apply
 * works on an already parsed document, so a load comes before it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures/disc_builder.h"
#include "fixtures/text/text_fixtures.h"
#include "pc/text_doc.h"
#include "qzk_test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Owns one parsed document. It starts zeroed because the destructor also runs when load failed or
// was never reached, and it is handed around by pointer since a copy would free the same memory
// twice.
struct Doc {
  TcDoc d{};
  ~Doc() { tcDocFree(&d); }
};

// The same ownership for the reader's result, so a loop over many inputs frees one result per
// round.
struct Json {
  TcJson j{};
  ~Json() { tcJsonFree(&j); }
};

// Returns true only when tcDocParse answers 0; no message is asked for, hence the null buffer with
// size 0. The input bytes are gone once this returns, so the tests rely on the document holding
// its own copies.
bool load(const std::string& name, Doc* doc) {
  Bytes in = readFileBytes(textFixtureDir(QZK_SOURCE_DIR) + "/" + name);
  return tcDocParse(in.data(), in.size(), &doc->d, nullptr, 0) == 0;
}

// Gives "" for accepted text and the reader's message otherwise, which lets one table hold both
// kinds of case. The caller owns the Json, so accepted results can be looked at afterwards.
std::string parseErr(const std::string& text, Json* json) {
  char err[128] = "";
  if (tcJsonParse(text.data(), text.size(), &json->j, err, sizeof err) == 0) return "";
  // A refused text must leave nothing half read behind: no entries counted and no array to free,
  // even if the error came after some entries were read.
  EXPECT_EQ(json->j.count, 0);
  EXPECT_EQ(json->j.strings, nullptr);
  return err;
}

// Collects the standard output of a shell command. A pipe that can't be opened gives an empty
// string, and the exit status is dropped, so a failing command shows up only as output that
// differs from what was expected.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

TEST(TextDoc, WritesTheFixedLayout) {
  Doc doc;
  ASSERT_TRUE(load("plain_pack.bin", &doc));
  char* json = tcDocToJson(&doc.d, "ESSYSTEM.BIN");
  ASSERT_NE(json, nullptr);
  // The index starts again at 0 in each part, and part 1 adds no entries, so the list goes from
  // part 0, index 1 straight to part 2, index 0. The exact text is compared, with its one-space
  // indents and its last newline.
  EXPECT_STREQ(json,
               "{\n \"file\": \"ESSYSTEM.BIN\",\n \"format\": \"text-v1\",\n \"strings\": ["
               "\n  {\n   \"index\": 0,\n   \"part\": 0,\n   \"text\": \"A\"\n  },"
               "\n  {\n   \"index\": 1,\n   \"part\": 0,\n   \"text\": \"\\\"\\\"\\n\"\n  },"
               "\n  {\n   \"index\": 0,\n   \"part\": 2,\n   \"text\": \"B\"\n  }"
               "\n ]\n}\n");
  free(json);
  Doc plain;
  ASSERT_TRUE(load("odd_end.bin", &plain));
  // The pointer is used again only after the first result was freed; the caller owns each string
  // tcDocToJson returns.
  json = tcDocToJson(&plain.d, "a\"b\\\t\x01");
  ASSERT_NE(json, nullptr);
  EXPECT_STREQ(json,
               "{\n \"file\": \"a\\\"b\\\\\\t\\u0001\",\n \"format\": \"text-v1\",\n \"strings\": ["
               "\n  {\n   \"index\": 0,\n   \"text\": \"A\"\n  },"
               "\n  {\n   \"index\": 1,\n   \"text\": \"BC\"\n  }"
               "\n ]\n}\n");
  free(json);
}

// Python's own JSON reader must see the same entries the document holds.
TEST(TextDoc, DocumentLoadsInPython) {
  Doc doc;
  ASSERT_TRUE(load("pack.bin", &doc));
  char* json = tcDocToJson(&doc.d, "ESTALK00.BIN");
  ASSERT_NE(json, nullptr);
  std::string path = discScratch("text_doc.json");
  ASSERT_TRUE(writeFileBytes(path, json, strlen(json)));
  free(json);
  // The \n escapes are real line breaks within the shell's double quotes, since Python needs the
  // for statement on a line of its own. The script keeps to single quotes for the same reason, and
  // the path arrives as sys.argv[1], unquoted, so it must not contain spaces.
  std::string out = run("python3 -c \"import json,sys\nd=json.load(open(sys.argv[1]))\n"
                        "print(d['file'], d['format'])\n"
                        "for s in d['strings']: print(s['part'], s['index'], s['text'])\" " + path);
  unlink(path.c_str());
  EXPECT_EQ(out,
            "ESTALK00.BIN text-v1\n"
            "0 0 AB\n"
            "0 1 {hablante}N{hablante}a\n"
            "2 0 {pagina}\n"
            "2 1 b{fin}\n"
            "2 2 {pagina}\n");
}

// Goes the whole way round: bytes to document, to JSON, back through the reader, into the document
// and out as bytes. Apply sets the strings again from their text, so equal bytes mean that the
// encoding undoes the decoding for these files.
TEST(TextDoc, UnchangedDocumentRebuildsTheSameFile) {
  for (const char* name : {"plain_pack.bin", "odd_end.bin"}) {
    Doc doc;
    ASSERT_TRUE(load(name, &doc)) << name;
    Bytes in = readFileBytes(textFixtureDir(QZK_SOURCE_DIR) + "/" + name);
    char* text = tcDocToJson(&doc.d, name);
    ASSERT_NE(text, nullptr);
    Json json;
    char err[128] = "";
    ASSERT_EQ(tcJsonParse(text, strlen(text), &json.j, err, sizeof err), 0) << err;
    // The text goes before the parsed result is used, so file, format and the strings must not
    // point into it.
    free(text);
    EXPECT_STREQ(json.j.file, name);
    EXPECT_STREQ(json.j.format, "text-v1");
    ASSERT_EQ(tcApplyJson(&doc.d, &json.j, err, sizeof err), 0) << err;
    size_t len = 0;
    uint8_t* out = tcDocBuild(&doc.d, &len);
    EXPECT_EQ(Bytes(out, out + len), in) << name;
    free(out);
  }
}

// Pins both the wording and the place of the reader's errors. Lines and columns count from 1. A
// value of the wrong type is reported at its first character, a bad escape at its backslash, and a
// missing key at the closing brace: in {"strings":[{"index":0}]} that brace is column 23.
TEST(TextDoc, ReaderRefusesMalformedDocuments) {
  // Used twice in one list below, and accepted: the reader refuses a key repeated within an
  // object, but not two entries with the same index.
  const std::string entry = R"({"index":0,"text":"a"})";
  // An empty message stands for a text the reader must accept.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "JSON: expected '{' at line 1, column 1"},
      {"[]", "JSON: expected '{' at line 1, column 1"},
      {"{}", "JSON: missing \"strings\" at line 1, column 2"},
      {" { \n}", "JSON: missing \"strings\" at line 2, column 1"},
      {R"({"file":"x"})", "JSON: missing \"strings\""},
      {R"({"strings":[]} x)", "JSON: text after the object at line 1, column 16"},
      {R"({"strings":[]}{})", "JSON: text after the object at line 1, column 15"},
      {R"({"strings":{}})", "JSON: \"strings\": expected '[' at line 1, column 12"},
      {R"({"file":1,"strings":[]})", "JSON: \"file\": expected a string at line 1, column 9"},
      {R"({"strings":[1]})", "JSON: string entry without index and text at line 1, column 13"},
      {R"({"strings":[ {} ]})", "JSON: string entry without index and text at line 1, column 15"},
      {R"({"strings":[{"index":0}]})", "JSON: string entry needs index and text at line 1, column 23"},
      {R"({"strings":[{"text":"a"}]})", "JSON: string entry needs index and text at line 1, column 24"},
      // A missing key that stands there typed wrong is named with the key it is nearest to.
      {R"({"strnigs":[]})", "JSON: missing \"strings\"; unknown key \"strnigs\" (did you mean \"strings\"?)"},
      {R"({"strings":[{"idnex":0,"text":"a"}]})", "JSON: string entry needs index and text; unknown key \"idnex\" (did "
                                                 "you mean \"index\"?) at line 1, column 34"},
      {R"({"strings":[{"index":0,"part":1,"txet":"a"}]})", "JSON: string entry needs index and text; unknown key "
                                                          "\"txet\" (did you mean \"text\"?) at line 1, column 43"},
      {R"({"strings":[{"index":1.5,"text":"a"}]})", "JSON: \"index\": expected an integer at line 1, column 22"},
      {R"({"strings":[{"index":1e3,"text":"a"}]})", "JSON: \"index\": expected an integer at line 1, column 22"},
      {R"({"strings":[{"index":-,"text":"a"}]})", "JSON: \"index\": expected an integer at line 1, column 22"},
      {R"({"strings":[{"index":"1","text":"a"}]})", "JSON: \"index\": expected an integer at line 1, column 22"},
      {R"({"strings":[{"index":1000000001,"text":"a"}]})", "JSON: \"index\": number too large at line 1, column 22"},
      {R"({"strings":[{"index":99999999999999999999,"text":"a"}]})", "JSON: \"index\": number too large at line 1, column 22"},
      {R"({"strings":[{"index":0,"text":null}]})", "JSON: \"text\": expected a string at line 1, column 31"},
      {R"({"strings":[{"index":0,"text":5}]})", "JSON: \"text\": expected a string at line 1, column 31"},
      {R"({"strings":[{"index":0,"part":"1","text":"a"}]})", "JSON: \"part\": expected an integer at line 1, column 31"},
      {R"({"format":[],"strings":[]})", "JSON: \"format\": expected a string at line 1, column 11"},
      {"{\"strings\":[{\"index\":0,\"text\":\"a\tb\"}]}", "JSON: control character in a string at line 1, column 33"},
      {R"({"strings":[{"index":0,"text":"a\qb"}]})", "JSON: bad escape in a string at line 1, column 33"},
      {R"({"strings":[{"index":0,"text":"\u00g1"}]})", "JSON: bad \\u escape at line 1, column 32"},
      {R"({"strings":[{"index":0,"text":"\u12"}]})", "JSON: bad \\u escape at line 1, column 32"},
      {R"({"strings":[{"index":0,"text":"\u0000"}]})", "JSON: \\u0000 is not allowed at line 1, column 32"},
      {R"({"strings":[{"index":0,"text":"\ud800"}]})", "JSON: lone surrogate at line 1, column 32"},
      {R"({"strings":[{"index":0,"text":"\ud800\u0041"}]})", "JSON: lone surrogate at line 1, column 32"},
      {R"({"strings":[{"index":0,"text":"\udc00\udc00"}]})", "JSON: lone surrogate at line 1, column 32"},
      {R"({"strings":[{"index":0,"text":"abc)", "JSON: the string that opens at line 1, column 31 is not closed before the end of the file"},
      {R"({"strings":[{"index":0,"text":"a\)", "JSON: the string that opens at line 1, column 31 is not closed before the end of the file"},
      {R"({"x":)", "JSON: expected a value at line 1, column 6"},
      {R"({"x":?,"strings":[]})", "JSON: expected a value at line 1, column 6"},
      {R"({"x":[1,2 "strings":[]})", "JSON: expected ',' or ']' at line 1, column 11"},
      {R"({"strings":[] "file":"x"})", "JSON: expected ',' or '}' at line 1, column 15"},
      {R"({"strings" []})", "JSON: expected ':' at line 1, column 12"},
      {R"({strings:[]})", "JSON: expected a key in quotes at line 1, column 2"},
      // The words and places of every mod reader: what was looked for, and a
      // string not closed said where it opens; a byte-order mark is skipped.
      {"{\"strings\":[\n  {\"index\":0,\"text\":\"a\"}\n  {\"index\":1,\"text\":\"b\"}]}",
       "JSON: expected ',' or ']' at line 3, column 3"},
      {"{\"strings\":[{\"index\":0,\n \"text\":\"a}]}\n}", "JSON: the string that opens at line 2, column 9 is not closed on its line"},
      {"\xEF\xBB\xBF{\"strings\" []}", "JSON: expected ':' at line 1, column 12"},
      {"\xEF\xBB\xBF{\"strings\":[]}", ""},
      {"{\"x\":" + std::string(31, '[') + std::string(31, ']') + ",\"strings\":[]}", ""},
      {"{\"x\":" + std::string(32, '[') + std::string(32, ']') + ",\"strings\":[]}",
       "JSON: nesting too deep at line 1, column 37"},
      {R"({"strings":[{"index":0,"text":"a","x":)" + std::string(29, '[') + std::string(29, ']') + "}]}", ""},
      {R"({"strings":[{"index":0,"text":"a","x":)" + std::string(30, '[') + std::string(30, ']') + "}]}",
       "JSON: nesting too deep at line 1, column 68"},
      {"{\"strings\":[" + entry + "," + entry + "]}", ""},
      // A key given twice in any object is refused where it is given again.
      {R"({"file":"A","file":"B","strings":[]})",
       "JSON: the key \"file\" is given twice at line 1, column 13"},
      {"{\"strings\":[],\n \"strings\":[]}", "JSON: the key \"strings\" is given twice at line 2, column 2"},
      {R"({"strings":[{"text":"first","index":3,"text":"second"}]})",
       "JSON: the key \"text\" is given twice at line 1, column 39"},
      {R"({"x":{"a":1,"a":2},"strings":[]})", "JSON: the key \"a\" is given twice at line 1, column 13"},
  };
  // The nesting cases fix the limit at 32 levels, with objects and arrays counted alike. The outer
  // object and 31 arrays make 32 and pass; the 32nd array is level 33 and fails at column 5 + 32 =
  // 37. Inside a string entry three levels are already open, so 29 arrays pass and 30 fail.
  for (const Case& c : cases) {
    Json json;
    EXPECT_EQ(parseErr(c.text, &json), c.message) << c.text;
  }
  Json json;
  // Room for seven characters and the NUL: the message must be cut to fit and still be terminated,
  // while the return value stays -1.
  char tiny[8];
  EXPECT_EQ(tcJsonParse("{}", 2, &json.j, tiny, sizeof tiny), -1);
  EXPECT_STREQ(tiny, "JSON: m");
}

// Unknown keys are skipped together with whatever is nested in them, and the order of keys is
// free: "text" may come before "index" and "format" after the strings.
TEST(TextDoc, ReaderTakesExtrasAndEscapes) {
  std::string text = R"({"extra":{"deep":[1,-2.5e+3,true,false,null,"s"]},)"
                     R"("file":"B","strings":[{"index":1,"part":2,"text":"\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00","more":{}},)"
                     R"({"text":"second","index":3}],"format":"text-v1"})";
  Json json;
  ASSERT_EQ(parseErr(text, &json), "");
  EXPECT_STREQ(json.j.file, "B");
  EXPECT_STREQ(json.j.format, "text-v1");
  ASSERT_EQ(json.j.count, 2);
  EXPECT_EQ(json.j.strings[0].index, 1);
  EXPECT_EQ(json.j.strings[0].part, 2);
  EXPECT_STREQ(json.j.strings[0].text, "\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(json.j.strings[1].index, 3);
  // An entry without "part" reads as -1, the value that stands for a file that is no pack when the
  // string is applied.
  EXPECT_EQ(json.j.strings[1].part, -1);
  EXPECT_STREQ(json.j.strings[1].text, "second");
}

TEST(TextDoc, ReaderGrowsPastItsFirstRoom) {
  std::string text = "{\"strings\":[";
  // The indexes run from 0 down to -199, so this also shows that the reader takes negative
  // integers. Whether an index exists is checked only when it is applied.
  for (int i = 0; i < 200; i++) text += (i ? "," : "") + std::string("{\"index\":") + std::to_string(-i) + ",\"text\":\"t\"}";
  text += "]}";
  Json json;
  ASSERT_EQ(parseErr(text, &json), "");
  ASSERT_EQ(json.j.count, 200);
  // The last entry is checked as well as the count, since a growing array could reach the right
  // count and still lose what it holds.
  EXPECT_EQ(json.j.strings[199].index, -199);
}

// A part has to match the kind of file: one that is no pack takes only entries without a part, and
// a pack takes only parts that hold strings. The range in the message names the last valid index,
// so the two strings of odd_end.bin give (0..1).
TEST(TextDoc, ApplyReportsTheFailingString) {
  struct Case {
    const char* file;
    const char* json;
    const char* message;
  } cases[] = {
      {"odd_end.bin", R"({"strings":[{"index":0,"part":0,"text":"a"}]})", "part=0 index=0: part does not fit this file"},
      {"plain_pack.bin", R"({"strings":[{"index":0,"text":"a"}]})", "part=-1 index=0: part does not fit this file"},
      {"plain_pack.bin", R"({"strings":[{"index":0,"part":1,"text":"a"}]})", "part=1 index=0: part does not fit this file"},
      {"plain_pack.bin", R"({"strings":[{"index":0,"part":3,"text":"a"}]})", "part=3 index=0: part does not fit this file"},
      {"odd_end.bin", R"({"strings":[{"index":2,"text":"a"}]})", "part=-1 index=2: index out of range (0..1)"},
      {"odd_end.bin", R"({"strings":[{"index":0,"text":"Z"},{"index":1,"text":"\t"}]})",
       "part=-1 index=1: character U+0009 has no encoding (position 0)"},
      {"odd_end.bin", R"({"strings":[{"index":1,"text":"AB{00}CD"}]})",
       "part=-1 index=1: {00} would put a NUL into a game string (position 2)"},
      {"odd_end.bin", R"({"strings":[{"index":1,"text":"{fin}{pagina}{hablante}"}]})", ""},
  };
  for (const Case& c : cases) {
    Doc doc;
    ASSERT_TRUE(load(c.file, &doc));
    Json json;
    // The JSON itself must be well formed here, so a failure below can come only from applying it.
    ASSERT_EQ(parseErr(c.json, &json), "");
    char err[128] = "";
    int rc = tcApplyJson(&doc.d, &json.j, err, sizeof err);
    // The expected result follows from the message: an empty one means success and 0, any other
    // means -1. The buffer starts empty and must stay so on success.
    EXPECT_EQ(rc, c.message[0] ? -1 : 0) << c.json;
    EXPECT_STREQ(err, c.message);
  }
  // Strings before the failing one stay applied; tag words become their bytes.
  Doc doc;
  ASSERT_TRUE(load("odd_end.bin", &doc));
  Json json;
  ASSERT_EQ(parseErr(R"({"strings":[{"index":0,"text":"{fin}"},{"index":5,"text":"a"}]})", &json), "");
  // Index 5 is past the two strings of this file, so the call fails after index 0 was already
  // changed. It also shows that a null message buffer is allowed.
  EXPECT_EQ(tcApplyJson(&doc.d, &json.j, nullptr, 0), -1);
  const TcEntry& e = doc.d.lang.entries[0];
  EXPECT_EQ(Bytes(e.body, e.body + e.bodyLen), (Bytes{0x02, 0x02, 0x02}));
}

}  // namespace

namespace {

// Damages a good document at random and asks only that the reader survives it and, where it
// refuses, says why. The seed is fixed, so a failing round comes back on the next run.
TEST(TextDoc, DamagedDocumentsFailWithAMessage) {
  Doc doc;
  ASSERT_TRUE(load("pack.bin", &doc));
  char* text = tcDocToJson(&doc.d, "ESTALK00.BIN");
  ASSERT_NE(text, nullptr);
  std::string good = text;
  free(text);
  std::mt19937 rng(5);
  // Mostly characters that mean something in JSON, which hit the reader's branches more often than
  // random bytes would, with a control byte and two bytes outside ASCII at the end.
  const char pool[] = "{}[]\":,\\u0123456789abcdefnull \t\n\x01\x80\xff";
  for (int n = 0; n < 5000; n++) {
    std::string t = good;
    // Replaces one to three characters. The - 1 keeps the array's closing NUL out of the draw.
    for (int k = 1 + rng() % 3; k > 0; k--) t[rng() % t.size()] = pool[rng() % (sizeof pool - 1)];
    // About one round in four is also cut short, to anything from empty up to one character less
    // than before.
    if (rng() % 4 == 0) t.resize(rng() % t.size());
    Json json;
    char err[128] = "";
    // Some damage leaves valid JSON, for example a changed letter within a text, so acceptance is
    // no failure.
    if (tcJsonParse(t.data(), t.size(), &json.j, err, sizeof err) == 0) continue;
    // With start position 0, rfind can match only at the very beginning, which makes this a test
    // for the prefix.
    EXPECT_EQ(std::string(err).rfind("JSON: ", 0), 0u) << err;
  }
}

}  // namespace
