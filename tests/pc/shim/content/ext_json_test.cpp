// The content kinds' JSON reader: the accepted subset against python3's
// json module, the refusals, depth, escapes, and the shared helpers.
#include "pc/ext_json.h"

#include "pc/shim/codec_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using codec_test::TempDir;
using codec_test::writeFile;

bool parses(const std::string& text) {
    ExtJson j;
    int rc = extJsonParse(text.data(), text.size(), &j);
    extJsonFree(&j);
    return rc == 0;
}

// A canonical form both sides can print: strings as hex bytes, numbers with
// 17 significant figures, literals as lit1 or lit0, members in order.
std::string canon(const ExtJson& j) {
    char buf[64];
    switch (j.t) {
    case EXT_NUMBER: snprintf(buf, sizeof buf, "n%.17g", j.num); return buf;
    case EXT_LITERAL: return j.num == 1.0 ? "lit1" : "lit0";
    case EXT_STRING: {
        std::string s = "s";
        for (const char* p = j.str; *p; p++) {
            snprintf(buf, sizeof buf, "%02x", (unsigned char)*p);
            s += buf;
        }
        return s;
    }
    default: {
        std::string s = j.t == EXT_OBJECT ? "{" : "[";
        for (int i = 0; i < j.n; i++) {
            if (i) s += ",";
            if (j.t == EXT_OBJECT) s += canon(ExtJson{EXT_STRING, 0, j.keys[i], 0, nullptr, nullptr}) + ":";
            s += canon(j.v[i]);
        }
        return s + (j.t == EXT_OBJECT ? "}" : "]");
    }
    }
}

const char kCanonPy[] = R"(import json, sys
def canon(v):
    if isinstance(v, bool): return 'lit1' if v else 'lit0'
    if v is None: return 'lit0'
    if isinstance(v, (int, float)): return 'n%s' % ('%.17g' % float(v))
    if isinstance(v, str): return 's' + v.encode('utf-8', 'surrogatepass').hex()
    if isinstance(v, Obj): return '{' + ','.join(canon(k) + ':' + canon(x) for k, x in v) + '}'
    return '[' + ','.join(canon(x) for x in v) + ']'
class Obj(list): pass
for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        doc = json.loads(f.read().decode('utf-8', 'surrogatepass'), object_pairs_hook=Obj)
    print(canon(doc))
)";

TEST(ExtJson, AcceptedDocumentsEqualPythonsReading) {
    std::string py = codec_test::pythonWith("json");
    if (py.empty()) GTEST_SKIP() << "python3 is missing";
    const std::vector<std::string> docs = {
        "{}",
        " \t\r\n{ } \n",
        "{\"a\": 1, \"b\": -2.5, \"c\": 1E3, \"d\": 1e-3, \"e\": -0.0, \"f\": 12345678901234567890}",
        "{\"s\": \"plain\", \"esc\": \"q\\\" b\\\\ s\\/ n\\n t\\t\", \"u\": \"\\u00e9\\u20AC\\u0041\\u07ff\\u0800\"}",
        "{\"lone\": \"\\ud800x\\udfff\"}",
        "{\"utf8\": \"\xc3\xb1" "and\xc3\xba \xe2\x82\xac\"}",
        "{\"t\": true, \"f\": false, \"n\": null, \"arr\": [true, [false, [null]], {}]}",
        "{\"a\": 1, \"A\": 2, \"\": \"empty key\", \"o\": {\"a\": 3}, \"l\": [{\"a\": 4}, {\"a\": 5}]}",
        "{\"nest\": {\"x\": [1, 2, {\"y\": [\"z\", 3.25]}], \"w\": {}}, \"list\": []}",
    };
    TempDir dir;
    std::vector<std::string> want;
    std::string args;
    for (size_t i = 0; i < docs.size(); i++) {
        std::string path = dir.file("d" + std::to_string(i) + ".json");
        writeFile(path, docs[i]);
        args += " " + path;
    }
    writeFile(dir.file("canon.py"), std::string(kCanonPy));
    std::string out;
    ASSERT_EQ(codec_test::run(py + " " + dir.file("canon.py") + args, &out), 0) << out;
    for (size_t i = 0, at = 0; i < docs.size(); i++) {
        size_t nl = out.find('\n', at);
        ASSERT_NE(nl, std::string::npos);
        std::string line = out.substr(at, nl - at);
        at = nl + 1;
        ExtJson j;
        ASSERT_EQ(extJsonParse(docs[i].data(), docs[i].size(), &j), 0) << docs[i];
        EXPECT_EQ(canon(j), line) << docs[i];
        extJsonFree(&j);
    }
}

// Each refusal says what the reader looked for where it stopped, at the
// line and column an editor shows; a string not closed is said where it
// opens, which is where a quote is missing. Every fault of the text gives
// the named result, which readers pass on as it is; a value that is no
// object gives -1.
TEST(ExtJson, RefusedDocuments) {
    struct Case {
        std::string text, why;
    };
    const std::string open7 = "the string that opens at line 1, column 7 is not closed ";
    const Case cases[] = {
        {"", "expected '{' at line 1, column 1"},
        {"  \n", "expected '{' at line 2, column 1"},
        {"x", "expected '{' at line 1, column 1"},
        {"[]", "not a JSON object"},
        {"1", "not a JSON object"},
        {"\"s\"", "not a JSON object"},
        {"true", "not a JSON object"},
        {"{\"a\": 1,}", "expected a key in quotes at line 1, column 9"},
        {"{\"a\": [1,]}", "expected a value at line 1, column 10"},
        {"{} x", "text after the object at line 1, column 4"},
        {"{}{}", "text after the object at line 1, column 3"},
        {"{\"a\" 1}", "expected ':' at line 1, column 6"},
        {"{a: 1}", "expected a key in quotes at line 1, column 2"},
        {"{\"a\": 1 \"b\": 2}", "expected ',' or '}' at line 1, column 9"},
        {"{\"format\": \"items-v1\",\n \"new\": {}\n  \"b\": 2}", "expected ',' or '}' at line 3, column 3"},
        {"{\"a\": [1 2]}", "expected ',' or ']' at line 1, column 10"},
        {"{\"a\": \"tab\there\"}", "control character in a string at line 1, column 11"},
        {"{\"a\": \"\\b\"}", "bad escape in a string at line 1, column 8"},
        {"{\"a\": \"\\f\"}", "bad escape in a string at line 1, column 8"},
        {"{\"a\": \"\\r\"}", "bad escape in a string at line 1, column 8"},
        {"{\"a\": \"\\u12\"}", "bad \\u escape at line 1, column 8"},
        {"{\"a\": \"\\u12g4\"}", "bad \\u escape at line 1, column 8"},
        {"{\"a\": \"open}", open7 + "before the end of the file"},
        {"{\"a\": \"x\\", open7 + "before the end of the file"},
        {"{\"a\": \"open,\n \"b\": 1}", open7 + "on its line"},
        {"{\"a\": 1,\r\n \"b: 1,\r\n \"c\": 2}", "the string that opens at line 2, column 2 is not closed on its line"},
        {"{\"a\": +1}", "expected a value at line 1, column 7"},
        {"{\"a\": -}", "bad number at line 1, column 7"},
        {"{\"a\": 1e}", "bad number at line 1, column 7"},
        {"{\"a\": 1.2.3}", "bad number at line 1, column 7"},
        {"{\"a\": 1-2}", "bad number at line 1, column 7"},
        {"{\"a\": 0x10}", "expected ',' or '}' at line 1, column 8"},
        {"{\"a\": NaN}", "expected a value at line 1, column 7"},
        {"{\"a\": Infinity}", "expected a value at line 1, column 7"},
        {"{\"a\": tru}", "expected a value at line 1, column 7"},
        {"{\"a\": truex}", "expected ',' or '}' at line 1, column 11"},
        {"{\"a\": nul", "expected a value at line 1, column 7"},
        {"{\"a\": /* c */ 1}", "expected a value at line 1, column 7"},
        {"{\"a\": 1", "expected ',' or '}' at line 1, column 8"},
        {"{\"a\":", "expected a value at line 1, column 6"},
        {"{\"a\"", "expected ':' at line 1, column 5"},
        {"{", "expected a key in quotes at line 1, column 2"},
        {std::string("{\"a\": \"\0\"}", 10), "control character in a string at line 1, column 8"},
        // 47 figures are read, the 48th stands where a separator must.
        {"{\"a\": " + std::string(48, '1') + "}", "expected ',' or '}' at line 1, column 54"},
        // A byte-order mark is skipped, and no column of the first line.
        {"\xEF\xBB\xBF{\"a\" 1}", "expected ':' at line 1, column 6"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "expected '{' at line 1, column 1"},
    };
    for (const Case& c : cases) {
        ExtJson j;
        char why[EXT_WHY_MAX] = "unset";
        const int want = c.why == "not a JSON object" ? -1 : EXT_JSON_NAMED_FAULT;
        EXPECT_EQ(extJsonParseWhy(c.text.data(), c.text.size(), &j, why, sizeof why), want) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
        EXPECT_EQ(j.t, 0);
        EXPECT_EQ(j.v, nullptr);
        EXPECT_EQ(j.str, nullptr);
        extJsonFree(&j);
        EXPECT_EQ(extJsonParse(c.text.data(), c.text.size(), &j), want) << c.text;
        extJsonFree(&j);
    }
    EXPECT_TRUE(parses("{\"a\": " + std::string(47, '1') + "}"));
    EXPECT_TRUE(parses("\xEF\xBB\xBF{}"));
    EXPECT_TRUE(parses("\xEF\xBB\xBF {\"a\": 1}\n"));
    std::string objs = "{";
    for (int i = 0; i < 24; i++) objs += "\"k\": {";
    EXPECT_TRUE(parses(objs + std::string(25, '}')));
    EXPECT_FALSE(parses(objs + "\"k\": {}" + std::string(25, '}')));
}

TEST(ExtJson, NumbersAsStrtodReadsThem) {
    struct Case {
        const char* text;
        double want;
    };
    for (const Case& c : {Case{"007", 7}, Case{"1.", 1}, Case{"-.5", -0.5}, Case{"1E3", 1000}, Case{"-0", 0}}) {
        std::string d = std::string("{\"n\": ") + c.text + "}";
        ExtJson j;
        ASSERT_EQ(extJsonParse(d.data(), d.size(), &j), 0) << d;
        const ExtJson* n = extJsonGet(&j, "n");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->t, EXT_NUMBER);
        EXPECT_EQ(n->num, c.want) << c.text;
        if (strcmp(c.text, "-0") == 0) {
            EXPECT_TRUE(std::signbit(n->num));
        }
        extJsonFree(&j);
    }
}

std::string nested(int arrays, const std::string& inner) {
    return "{\"a\": " + std::string(arrays, '[') + inner + std::string(arrays, ']') + "}";
}

TEST(ExtJson, DepthIsBoundedAt24) {
    // The member is at depth 1, so 24 arrays put the innermost value at depth 25.
    EXPECT_FALSE(parses(nested(24, "1")));
    EXPECT_TRUE(parses(nested(24, "")));
    EXPECT_TRUE(parses(nested(23, "1")));
    EXPECT_FALSE(parses(nested(100000, "")));  // no deep recursion for a hostile file
    std::string objs = "{";
    for (int i = 0; i < 24; i++) objs += "\"k\": {";
    EXPECT_TRUE(parses(objs + std::string(25, '}')));
    EXPECT_FALSE(parses(objs + "\"k\": {}" + std::string(25, '}')));
}

// A document too deep says so, at the first value below the deepest level,
// and gives its own result, which readers with words of their own for the
// other faults look for; a fault beside the limit keeps its own words.
TEST(ExtJson, TooDeepIsSaidWithItsPlace) {
    struct Case {
        std::string text, why;
    };
    std::string objs = "{";
    for (int i = 0; i < 24; i++) objs += "\n\"k\": {";
    const Case cases[] = {
        {nested(24, "1"), "nested more than 24 levels deep at line 1, column 31"},
        {nested(24, " 1"), "nested more than 24 levels deep at line 1, column 32"},
        {nested(100000, ""), "nested more than 24 levels deep at line 1, column 31"},
        {objs + "\"k\": {}" + std::string(25, '}'), "nested more than 24 levels deep at line 25, column 12"},
        {nested(24, "x"), "nested more than 24 levels deep at line 1, column 31"},
        {nested(23, "x"), "expected a value at line 1, column 30"},
        {nested(23, "[]") + "x", "text after the object at line 1, column 56"},
        {nested(24, ""), ""},
        {"[]", "not a JSON object"},
    };
    for (const Case& c : cases) {
        ExtJson j;
        char why[120] = "unset";
        const int want = c.why.empty() ? 0 : c.why == "not a JSON object" ? -1 : EXT_JSON_NAMED_FAULT;
        EXPECT_EQ(extJsonParseWhy(c.text.data(), c.text.size(), &j, why, sizeof why), want) << c.text.substr(0, 60);
        EXPECT_EQ(why, c.why) << c.text.substr(0, 60);
        extJsonFree(&j);
        EXPECT_EQ(extJsonParse(c.text.data(), c.text.size(), &j), want) << c.text.substr(0, 60);
        extJsonFree(&j);
    }
}

TEST(ExtJson, EscapesAndLiterals) {
    const std::string d = "{\"e\": \"\\u00E9\", \"eur\": \"\\u20ac\", \"pair\": \"\\ud83d\\ude00\", \"cut\": \"ab\\u0000cd\","
                          " \"t\": true, \"f\": false, \"n\": null, \"tab\": \"\\t\"}";
    ExtJson j;
    ASSERT_EQ(extJsonParse(d.data(), d.size(), &j), 0);
    EXPECT_STREQ(extJsonGet(&j, "e")->str, "\xC3\xA9");
    EXPECT_STREQ(extJsonGet(&j, "eur")->str, "\xE2\x82\xAC");
    EXPECT_STREQ(extJsonGet(&j, "pair")->str, "\xED\xA0\xBD\xED\xB8\x80");
    EXPECT_STREQ(extJsonGet(&j, "cut")->str, "ab");
    EXPECT_STREQ(extJsonGet(&j, "tab")->str, "\t");
    for (const char* k : {"t", "f", "n"}) EXPECT_EQ(extJsonGet(&j, k)->t, EXT_LITERAL);
    EXPECT_EQ(extJsonGet(&j, "t")->num, 1.0);
    EXPECT_EQ(extJsonGet(&j, "f")->num, 0.0);
    EXPECT_EQ(extJsonGet(&j, "n")->num, 0.0);
    EXPECT_EQ(extJsonGet(&j, "E"), nullptr);  // keys are case-sensitive
    EXPECT_EQ(extJsonGet(extJsonGet(&j, "t"), "x"), nullptr);
    EXPECT_EQ(extJsonGet(nullptr, "x"), nullptr);
    extJsonFree(&j);
    extJsonFree(&j);  // safe on a zero-filled value
}

// A key given twice in one object, at any depth, would be taken in silence
// by a lookup (the first one winning), and a number beyond a double's range
// as infinity: both refuse the document, named with their place, and give
// the result that readers with words of their own pass on as it is. The
// same key in two objects, or in two cases, is no fault, nor a number that
// only loses figures or falls to zero.
TEST(ExtJson, AKeyGivenTwiceAndANumberOutOfRangeAreRefusedWithTheirPlace) {
    struct Case {
        std::string text, why;
    };
    std::string many = "{";
    for (int i = 0; i < 5000; i++) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
    const std::string longKey(60, 'x');
    const Case cases[] = {
        {"{\"new\": {}, \"format\": \"items-v1\",\n \"new\": {\"gem\": {}}}",
         "the key \"new\" is given twice at line 2, column 2"},
        {"{\"a\": {\"b\": [1, {\"c\": 1,\n\n\t\"c\": 2}]}}", "the key \"c\" is given twice at line 3, column 2"},
        {"{\"a\": 1, \"\\u0061\": 2}", "the key \"a\" is given twice at line 1, column 10"},
        {"{\"\": 1, \"\": 2}", "the key \"\" is given twice at line 1, column 9"},
        // Past the few names compared in turn, the rest are found by hash.
        {many + "\"k4321\": 0}", "the key \"k4321\" is given twice at line 5001, column 1"},
        {"{\"" + longKey + "\": 1, \"" + longKey + "\": 2}",
         "the key \"" + std::string(48, 'x') + "...\" is given twice at line 1, column 69"},
        {"{\"a\": 1e309}", "the number 1e309 is out of range at line 1, column 7"},
        {"{\"a\": [0, -1e309]}", "the number -1e309 is out of range at line 1, column 11"},
        {"{\"a\": 17976931348623159e292}", "the number 17976931348623159e292 is out of range at line 1, column 7"},
        {"{\"a\": 1, \"A\": 2, \"o\": {\"a\": 1}, \"p\": {\"a\": 1}}", ""},
        {many + "\"k5000\": 0}", ""},
        {"{\"a\": 1.7976931348623157e308, \"b\": -1e308, \"c\": 1e-400}", ""},
    };
    for (const Case& c : cases) {
        ExtJson j;
        char why[EXT_WHY_MAX] = "unset";
        const int want = c.why.empty() ? 0 : EXT_JSON_NAMED_FAULT;
        EXPECT_EQ(extJsonParseWhy(c.text.data(), c.text.size(), &j, why, sizeof why), want) << c.text.substr(0, 60);
        EXPECT_EQ(why, c.why) << c.text.substr(0, 60);
        extJsonFree(&j);
        EXPECT_EQ(extJsonParse(c.text.data(), c.text.size(), &j), want) << c.text.substr(0, 60);
        extJsonFree(&j);
    }
    ExtJson j;
    const std::string fine = "{\"a\": 1.7976931348623157e308, \"c\": 1e-400}";
    ASSERT_EQ(extJsonParse(fine.data(), fine.size(), &j), 0);
    EXPECT_EQ(extJsonGet(&j, "a")->num, 1.7976931348623157e308);
    EXPECT_EQ(extJsonGet(&j, "c")->num, 0.0);
    extJsonFree(&j);
}

// The first few names of an object are compared in turn and the rest found
// by hash: a key given again is refused at every count of keys before it,
// whichever of them it repeats, on both sides of the change of method.
TEST(ExtJson, AKeyGivenAgainIsFoundAfterAnyNumberOfKeys) {
    for (int n = 1; n <= 20; n++) {
        std::string keys;
        for (int i = 0; i < n; i++) keys += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        for (int again = 0; again <= n; again++) {
            // again == n is a new key, which is no fault.
            const std::string text = "{" + keys + "\"k" + std::to_string(again) + "\": -1}";
            SCOPED_TRACE(text);
            ExtJson j;
            char why[EXT_WHY_MAX] = "";
            const int rc = extJsonParseWhy(text.data(), text.size(), &j, why, sizeof why);
            extJsonFree(&j);
            if (again == n) {
                EXPECT_EQ(rc, 0) << why;
            } else {
                EXPECT_EQ(rc, EXT_JSON_NAMED_FAULT);
                EXPECT_EQ(std::string(why), "the key \"k" + std::to_string(again) + "\" is given twice at line 1, column " +
                                                std::to_string((int)keys.size() + 2));
            }
        }
    }
}

TEST(ExtJson, ManyMembersGrowWithoutLoss) {
    std::string d = "{";
    for (int i = 0; i < 5000; i++) d += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": [" + std::to_string(i) + "]";
    d += "}";
    ExtJson j;
    ASSERT_EQ(extJsonParse(d.data(), d.size(), &j), 0);
    ASSERT_EQ(j.n, 5000);
    EXPECT_EQ(extJsonGet(&j, "k4999")->v[0].num, 4999);
    extJsonFree(&j);
}

TEST(ExtJson, EveryPrefixAndManyMutationsAreHandled) {
    const std::string d = "{\"a\": [1, -2.5e3, {\"b\": \"x\\u00e9\\n\"}], \"t\": true, \"n\": null, \"o\": {\"k\": []}}";
    ASSERT_TRUE(parses(d));
    for (size_t n = 0; n < d.size(); n++) EXPECT_FALSE(parses(d.substr(0, n))) << n;
    uint32_t seed = 7;
    for (int i = 0; i < 5000; i++) {
        std::string m = d;
        for (int k = 0; k < 3; k++) {
            seed = seed * 1664525u + 1013904223u;
            m[(seed >> 8) % m.size()] = char(seed >> 24);
        }
        parses(m);  // either way, nothing leaks or reads past the text
    }
}

TEST(ExtJson, Whole) {
    EXPECT_EQ(extWhole(3.0, 0, 10), 1);
    EXPECT_EQ(extWhole(3.5, 0, 10), 0);
    EXPECT_EQ(extWhole(11, 0, 10), 0);
    EXPECT_EQ(extWhole(-1, 0, 10), 0);
    EXPECT_EQ(extWhole(NAN, 0, 10), 0);
    EXPECT_EQ(extWhole(1e300, INT64_MIN, INT64_MAX), 0);
    EXPECT_EQ(extWhole(-9223372036854775808.0, INT64_MIN, INT64_MAX), 1);
    EXPECT_EQ(extWhole(9223372036854775808.0, INT64_MIN, INT64_MAX), 0);
    EXPECT_EQ(extWhole(-0.0, 0, 0), 1);
}

TEST(ExtJson, ValidKey) {
    for (const std::string& k : {std::string("a"), std::string("fire-ball_2"), std::string(48, 'z')})
        EXPECT_EQ(extValidKey(k.c_str()), 1) << k;
    for (const std::string& k : {std::string(""), std::string(49, 'z'), std::string("Fire"), std::string("a.b"),
                                 std::string("a:b"), std::string("a b"), std::string("\xc3\xa9")})
        EXPECT_EQ(extValidKey(k.c_str()), 0) << k;
    EXPECT_EQ(extValidKey(nullptr), 0);
}

TEST(ExtJson, TakeAndPickTexts) {
    const std::string d = "{\"eng\": \"Sword\", \"xx\": \"?\", \"fra\": \"\", \"spa\": \"Espada\", \"ger\": 5,"
                          " \"o\": {\"spa\": \"Espada2\"}}";
    ExtJson j;
    ASSERT_EQ(extJsonParse(d.data(), d.size(), &j), 0);
    char* text[EXT_LANG_COUNT] = {};
    ::testing::internal::CaptureStderr();
    extTakeTexts(text, &j, "item", "mods/m/content/items.json", "m:sword", "name");
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(text[0], "Sword");
    EXPECT_EQ(text[1], nullptr);
    EXPECT_STREQ(text[4], "Espada");
    ::testing::internal::CaptureStderr();
    extTakeTexts(text, extJsonGet(&j, "o"), "item", "mods/m/content/items.json", "m:sword", "name");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(text[4], "Espada2");  // a later text of the same language replaces an earlier one
    const char* line = "[items] mods/m/content/items.json item \"m:sword\" name \"%s\" rejected: use eng, fra, ita, "
                       "ger, spa or es-419 with a non-empty string\n";
    std::string want;
    for (const char* k : {"xx", "fra", "ger", "o"}) {
        char buf[300];
        snprintf(buf, sizeof buf, line, k);
        want += buf;
    }
    EXPECT_EQ(log, want);

    EXPECT_STREQ(extPickText(text, "es-419"), "Espada2");
    EXPECT_STREQ(extPickText(text, "ger"), "Sword");
    EXPECT_STREQ(extPickText(text, "klingon"), "Sword");
    EXPECT_STREQ(extPickText(text, nullptr), "Sword");
    free(text[0]);
    text[0] = nullptr;
    EXPECT_EQ(extPickText(text, "ita"), nullptr);

    ::testing::internal::CaptureStderr();
    extTakeTexts(text, extJsonGet(&j, "eng"), "vaskrel", "p", "m:k", "title");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[vaskrels] p vaskrel \"m:k\" title rejected: expected an object of languages\n");
    EXPECT_STREQ(text[4], "Espada2");  // left as it was
    for (char*& t : text) free(t);
    extJsonFree(&j);
}

// A suggestion is the nearest name at fewer than four edits (a swap of two
// neighbours is one) and no more than half the name's letters, the first of
// equal ones; a name longer than 63 characters gets none.
TEST(ExtJson, NearestNameIsFewEditsAwayAndTheFirstOfATie) {
    const std::string a63(63, 'a');
    const std::string b63 = a63.substr(0, 62) + "b";
    const char* const table[] = {"abcdef", "abcdex", "zz", a63.c_str()};
    struct Case {
        std::string name;
        const char* want;
    };
    const Case cases[] = {
        {"abcxyz", "abcdef"}, {"abwxyz", nullptr},   {"abcdeq", "abcdef"},  {"zzzzz", "zz"},
        {"zzzzzz", nullptr},  {b63, a63.c_str()},    {b63 + "a", nullptr},  {"", nullptr},
        // No more than half of a short name's letters: "z" and "zzq" are "zz" typed wrong, "put" is none of them.
        {"z", "zz"},          {"put", nullptr},    {"zzq", "zz"},
    };
    for (const Case& c : cases) {
        const char* got = extNearest(c.name.c_str(), table, 4);
        EXPECT_STREQ(got, c.want) << c.name;
        // The words every reader adds: the name in quotes, or nothing.
        char hint[128];
        const std::string words = c.want ? std::string(" (did you mean \"") + c.want + "\"?)" : "";
        EXPECT_STREQ(extDidYouMean(hint, sizeof hint, c.name.c_str(), table, 4), words.c_str()) << c.name;
    }
    // Two neighbours swapped are one slip, not two changes: "aera" is
    // "area" typed wrong, though "arg" comes first and is two changes away
    // too; a swap counts against the same limits as any change.
    const char* const slot[] = {"arg", "area", "placeArg"};
    const Case swaps[] = {
        {"aera", "area"}, {"rea", "area"}, {"agr", "arg"}, {"plaecArg", "placeArg"}, {"ar", "arg"}, {"ra", nullptr},
        // Three swaps are under the limit of four, four are not.
        {"lpaecrAg", "placeArg"}, {"lpaecrgA", nullptr},
    };
    for (const Case& c : swaps) EXPECT_STREQ(extNearest(c.name.c_str(), slot, 3), c.want) << c.name;
}

}  // namespace
