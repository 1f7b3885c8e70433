// The flat JSON reader: members of every kind, and each refusal with the
// line and column where it was found, in the words of every mod reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/ext_json_flat.h"

namespace {

int parse(const std::string& text, PjVal* vals, int max, std::string* err) {
    char buf[160] = "";
    int n = pjParseFlat(text.data(), text.size(), vals, max, buf, sizeof buf);
    *err = buf;
    return n;
}

TEST(FlatJson, MembersOfEveryKind) {
    PjVal v[8];
    std::string err;
    std::string text = "\xEF\xBB\xBF { \"n\": -2.5e1, \"t\": true, \"f\": false, \"s\": \"a\\\"\\\\\\/\\n\\t\xC3\xA9\","
                       " \"i\": [1, -1000000000, 1000000000], \"o\": {\"x\": {\"y\": [1]}}, \"l\": [\"ab\", \"c\"],"
                       " \"e\": [] }\r\n";
    ASSERT_EQ(parse(text, v, 8, &err), 8) << err;
    EXPECT_EQ(pjFind(v, 8, "n")->kind, PJ_NUMBER);
    EXPECT_EQ(pjFind(v, 8, "n")->num, -25.0);
    EXPECT_EQ(pjFind(v, 8, "t")->num, 1.0);
    EXPECT_EQ(pjFind(v, 8, "f")->kind, PJ_BOOL);
    EXPECT_EQ(pjFind(v, 8, "f")->num, 0.0);
    EXPECT_STREQ(pjFind(v, 8, "s")->str, "a\"\\/\n\t\xC3\xA9");
    const PjVal* i = pjFind(v, 8, "i");
    ASSERT_EQ(i->kind, PJ_INTS);
    ASSERT_EQ(i->arrCount, 3);
    EXPECT_EQ(i->arr[1], -1000000000);
    EXPECT_EQ(pjFind(v, 8, "o")->kind, PJ_OBJECT);
    EXPECT_EQ(pjFind(v, 8, "l")->kind, PJ_STRINGS);
    EXPECT_STREQ(pjFind(v, 8, "l")->str, "ab\nc\n");
    EXPECT_EQ(pjFind(v, 8, "l")->arrCount, 2);
    EXPECT_EQ(pjFind(v, 8, "e")->kind, PJ_INTS);
    EXPECT_EQ(pjFind(v, 8, "e")->arrCount, 0);
    EXPECT_EQ(pjFind(v, 8, "missing"), nullptr);
    EXPECT_EQ(parse("{}", v, 8, &err), 0);
    EXPECT_EQ(parse("{\"a\": {\"b\": 1}}", nullptr, 0, &err), 0) << "nested members are never stored";
}

// Each field at its longest is read whole: the refusals below start one past.
TEST(FlatJson, TheLongestOfEachIsRead) {
    std::string ints = "[", many = "{";
    for (int k = 0; k < 64; k++) ints += k ? ",-1000000000" : "1000000000";
    ints += "]";
    for (int k = 0; k < 63; k++) many += "\"k" + std::to_string(k) + "\":1,";
    // A list of strings fills its 256 bytes: two elements at their longest,
    // the last as long as the room left, each with its line feed.
    const std::string list = "[\"" + std::string(95, 'e') + "\", \"" + std::string(95, 'f') + "\", \"" +
                             std::string(62, 'g') + "\"]";
    const std::string key(39, 'k'), value(255, 'v'), number = "1" + std::string(38, '0');
    const std::string text = many + "\"" + key + "\": {\"s\": \"" + value + "\", \"i\": " + ints + ", \"l\": " + list +
                             ", \"n\": " + number + ", \"o\": {\"p\": 1}}}";
    PjVal v[64];
    std::string err;
    ASSERT_EQ(parse(text, v, 64, &err), 64) << err;
    EXPECT_EQ(pjFind(v, 64, key.c_str())->kind, PJ_OBJECT);
    // The same fields as members of the top object.
    const std::string top =
        "{\"s\": \"" + value + "\", \"i\": " + ints + ", \"l\": " + list + ", \"n\": " + number + "}";
    ASSERT_EQ(parse(top, v, 64, &err), 4) << err;
    EXPECT_EQ(strlen(pjFind(v, 4, "s")->str), 255u);
    EXPECT_EQ(pjFind(v, 4, "i")->arrCount, 64);
    EXPECT_EQ(pjFind(v, 4, "i")->arr[63], -1000000000);
    EXPECT_EQ(strlen(pjFind(v, 4, "l")->str), 255u);
    EXPECT_EQ(pjFind(v, 4, "l")->arrCount, 3);
    EXPECT_EQ(pjFind(v, 4, "n")->num, 1e38);
}

TEST(FlatJson, Refusals) {
    std::string tooManyInts = "{\"a\": [";
    for (int k = 0; k < 65; k++) tooManyInts += k ? ",1" : "1";
    tooManyInts += "]}";
    std::string manyKeys = "{";
    for (int k = 0; k < 65; k++) manyKeys += (k ? ",\"k" : "\"k") + std::to_string(k) + "\":1";
    manyKeys += "}";
    std::string longList = "{\"a\": [";
    for (int k = 0; k < 26; k++) longList += (k ? ",\"" : "\"") + std::string(9, 'x') + "\"";
    longList += "]}";
    struct Case {
        std::string text;
        std::string msg;
    };
    // Every fault is placed by its line and column, as an editor counts them.
    auto at = [](size_t byte) { return " at line 1, column " + std::to_string(byte + 1); };
    const Case cases[] = {
        {"{\"a\": null}", "expected a value" + at(6)},
        {"{\"a\":null}", "expected a value" + at(5)},
        {"{\"a\": [1.5]}", "array holds a non-integer" + at(10)},
        {"{\"a\": [1000000001]}", "array holds a non-integer" + at(17)},
        {"{\"a\":1} x", "text after the object" + at(8)},
        {manyKeys, "too many keys" + at(manyKeys.size() - 1)},
        {"{\"a\": 1, \"a\": 2}", "the key \"a\" is given twice" + at(9)},
        // A key given twice is refused in a nested object too, named at its second place.
        {"{\"format\": \"mod-v1\",\n \"o\": {\"k\": 1,\n\n  \"k\": [2]}}",
         "the key \"k\" is given twice at line 4, column 3"},
        {"{\"o\": {\"p\": {\"k\": 1, \"k\": 1}}}", "the key \"k\" is given twice" + at(21)},
        // Numbers beyond a double's range are refused, not taken as infinity.
        {"{\"a\": 1e309}", "the number 1e309 is out of range" + at(6)},
        {"{\"a\": -1e309}", "the number -1e309 is out of range" + at(6)},
        {"{\"a\": [1, 1e309]}", "the number 1e309 is out of range" + at(10)},
        {"[]", "the document: expected '{'" + at(0)},
        {"", "the document: expected '{'" + at(0)},
        {"{\"a\" 1}", "expected ':'" + at(5)},
        {"{\"a\": 1 \"b\": 2}", "expected ',' or '}'" + at(8)},
        {"{\"format\": \"mod-v1\",\n \"name\": \"n\"\n  \"version\": \"1\"}", "expected ',' or '}' at line 3, column 3"},
        {"{\"a\": 1", "expected ',' or '}'" + at(7)},
        {"{\"a\": [1 2]}", "expected ',' or ']'" + at(9)},
        {"{\"a\": ", "expected a value" + at(6)},
        {"{", "expected a key in quotes" + at(1)},
        {"{a: 1}", "expected a key in quotes" + at(1)},
        {"{\"a\": 1,}", "expected a key in quotes" + at(8)},
        {"{\"a\": \"\\u0041\"}", "bad escape in a string" + at(7)},
        {"{\"a\": \"x\ty\"}", "control character in a string" + at(8)},
        // A string not closed is said where it opens, which is where a quote is missing.
        {"{\"a\": \"open", "the string that opens at line 1, column 7 is not closed before the end of the file"},
        {"{\"a\": \"\\", "the string that opens at line 1, column 7 is not closed before the end of the file"},
        {"{\"a\": 1,\n \"b\": \"open,\n \"c\": 2}",
         "the string that opens at line 2, column 7 is not closed on its line"},
        {"{\"a\": 1,\r\n \"b: 2,\r\n \"c\": 3}", "the string that opens at line 2, column 2 is not closed on its line"},
        // A byte-order mark is no column of the first line.
        {"\xEF\xBB\xBF{\"a\" 1}", "expected ':'" + at(5)},
        {"{\"" + std::string(40, 'k') + "\": 1}", "string too long" + at(41)},
        {"{\"a\": \"" + std::string(256, 'v') + "\"}", "string too long" + at(262)},
        {"{\"a\": 1e+-5}", "bad number" + at(6)},
        {"{\"a\": " + std::string(40, '1') + "}", "bad number" + at(6)},
        {"{\"a\": {\"b\": {\"c\": {}}}}", "objects nested too deep" + at(18)},
        {"{\"a\": [[1]]}", "arrays nested too deep (a list holds numbers or strings, not lists)" + at(7)},
        {"{\"a\": [1, [2]]}", "arrays nested too deep (a list holds numbers or strings, not lists)" + at(10)},
        {"{\"a\": [\"x\", []]}", "arrays nested too deep (a list holds numbers or strings, not lists)" + at(12)},
        {"{\"a\": {\"b\": [ [ ]]}}", "arrays nested too deep (a list holds numbers or strings, not lists)" + at(14)},
        {"{\"format\": \"mod-v1\", \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "arrays nested too deep (a list holds numbers or strings, not lists)" + at(27)},
        {"{\"a\": [\"x\", 1]}", "expected a string" + at(12)},
        {"{\"a\": [\"x\\ny\"]}", "list of strings too long" + at(13)},
        {longList, ""},  // 26 elements of 9 bytes overflow the 256 bytes of the field
        {tooManyInts, "array too long" + at(tooManyInts.size() - 2)},
    };
    for (const Case& c : cases) {
        PjVal v[64];
        std::string err;
        EXPECT_EQ(parse(c.text, v, 64, &err), -1) << c.text.substr(0, 50);
        if (c.text != longList) EXPECT_EQ(err, c.msg) << c.text.substr(0, 50);
        else EXPECT_EQ(err.rfind("list of strings too long at line 1, column ", 0), 0u) << err;
    }
}

}  // namespace
