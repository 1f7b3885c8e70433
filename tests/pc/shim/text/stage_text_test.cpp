// Appending entries to text files and shortening descriptions to a box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/text_layer_fixture.h"
#include "pc/stage_text.h"
#include "pc/text_file.h"
#include "pc/text_settings.h"

namespace {

// Every glyph 10 px, the space 4.
int widths(void*, int kind, int value) { return kind == 1 && value == 1 ? 4 : 10; }

// Sets up the glyph widths that tdFitLine measures with. They are kept outside the fixture, so
// each test has to switch them off again.
class StageText : public ::testing::Test {
protected:
    // The layout names no files: fitting a line needs only the widths.
    void SetUp() override {
        trOptionsInit(&o, widths, nullptr);
        const char* layout = R"({"files": {}})";
        ASSERT_EQ(tdReflowConfigure(layout, strlen(layout), &o), 0);
    }
    void TearDown() override { tdReflowOff(); }
    TrOptions o;
};

// Text that fits gives 0, shortened text 1, and a call that cannot be answered -1. "two words
// here" is 12 glyphs and 2 spaces, 128 px, so at 120 it becomes "two words...", 114 px, with no
// space before the dots. "fits but..." fills a buffer of 12 with its NUL. At a width of 10 the
// dots come back alone, although they take 30.
TEST_F(StageText, FitLine) {
    struct Case {
        const char* text;
        int width;
        size_t cap;
        int rc;
        const char* out;
    };
    const Case cases[] = {
        {"short", 50, 64, 0, "short"},
        {"short", 49, 64, 1, "s..."},  // a pixel short of the whole text; "sh..." is 50
        {"two words here", 120, 64, 1, "two words..."},
        {"two words here", 60, 64, 1, "two..."},
        {"abcdefghij", 60, 64, 1, "abc..."},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 50, 64, 1, "\xC3\xA9\xC3\xA9..."},
        {"ab", 10, 64, 1, "..."},
        {"fits but the buffer does not", 1000, 12, 1, "fits but..."},
        {"x", 0, 64, -1, nullptr},
        {"x", 50, 4, -1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64] = "";
        EXPECT_EQ(tdFitLine(c.text, c.width, out, c.cap), c.rc);
        if (c.out) {
            EXPECT_STREQ(out, c.out);
        }
    }
    char out[16];
    EXPECT_EQ(tdFitLine(nullptr, 50, out, sizeof out), -1);
    tdReflowOff();
    EXPECT_EQ(tdFitLine("x", 50, out, sizeof out), -1) << "no metrics: cannot judge";
}

// The text lives in one static string, so it is good only until the next call and a caller must
// copy it first.
const char* named(void*, int index) {
    static std::string s;
    s = "N" + std::to_string(index);
    return index == 1 ? nullptr : s.c_str();
}

// Two entries extended from entry 4 by 3 make 7: entries 2 and 3 are filled with empty texts, and
// index 0 of the callback lands on entry 4.
TEST_F(StageText, AppendRefusesPacksAndFilesPastTheFirstEntry) {
    std::vector<uint8_t> lang = tlLangFile({{0x20}, {0x21}});
    uint8_t* out = nullptr;
    size_t len = 0;
    char err[200] = "";
    ASSERT_EQ(tdAppendTexts(lang.data(), lang.size(), "TALK00", 4, 3, named, nullptr, &out, &len, err, sizeof err), 0)
        << err;
    TcDoc doc{};
    ASSERT_EQ(tcDocParse(out, len, &doc, nullptr, 0), 0);
    ASSERT_EQ(doc.lang.count, 7);
    auto text = [&](int i) {
        char* t = tcEntryText(&doc.lang, i);
        std::string s = t ? t : "<none>";
        free(t);
        return s;
    };
    EXPECT_EQ(text(2), "");
    EXPECT_EQ(text(4), "N0");
    EXPECT_EQ(text(5), "") << "a null text is empty";
    EXPECT_EQ(text(6), "N2");
    tcDocFree(&doc);
    free(out);

    // Starting at entry 1 would overwrite the second of the two entries, so it is refused.
    EXPECT_EQ(tdAppendTexts(lang.data(), lang.size(), "TALK00", 1, 1, named, nullptr, &out, &len, err, sizeof err), -1);
    EXPECT_STREQ(err, "the file has 2 entries, more than the 1 it should start from");
    // Two offsets, 8 and 8 plus the size of the language file, then that file and a second part of
    // one byte.
    std::vector<uint8_t> pack = {8, 0, 0, 0, 0, 0, 0, 0};
    uint32_t second = 8 + (uint32_t)lang.size();
    memcpy(&pack[4], &second, 4);
    pack.insert(pack.end(), lang.begin(), lang.end());
    pack.push_back(0xAA);
    EXPECT_EQ(tdAppendTexts(pack.data(), pack.size(), "TALK00", 4, 1, named, nullptr, &out, &len, err, sizeof err), -1);
    EXPECT_STREQ(err, "a pack cannot be extended");
}

}  // namespace
