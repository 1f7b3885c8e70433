// Text settings: the talk-box width from the environment and settings.ini,
// the text-fit switches, and the re-flow configuration the width adjusts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "fixtures/disc_builder.h"
#include "pc/settings.h"
#include "pc/text_settings.h"

namespace {

// A fixed measure for trOptionsInit: 4 for kind 1 and 10 for anything else, whatever the other
// arguments hold, so the configuration depends on no loaded data.
int settingsWidths(void*, int kind, int) { return kind == 1 ? 4 : 10; }

// The environment, the switches, the re-flow and the width all belong to the process, so TearDown
// puts each one back; otherwise a value set here would reach the next test.
class TextSettings : public ::testing::Test {
protected:
    void SetUp() override {
        dir = discTempDir("textsettings");
        ini = dir + "/settings.ini";
        unsetenv("QZK_TALK_BOX_WIDTH");
    }
    void TearDown() override {
        unsetenv("QZK_TALK_BOX_WIDTH");
        unsetenv("QZK_TEXT_FIT");
        unsetenv("QZK_TEXT_FIT_GRID");
        // The switches keep their first reading, so clearing the variables alone would still leave
        // this test's values in force.
        tdTextSwitchesReset();
        tdReflowOff();
        tdSetTalkBoxWidth(139);
        discRemoveTree(dir);
    }
    // Resolves the width for one pairing of environment and file, and hands back what was logged.
    // A null env unsets the variable, while "" sets it to nothing; a null file removes the one an
    // earlier case wrote. The temporary stream closes at the end of its statement, so the text is
    // on disk before the resolver opens it.
    int resolve(const char* env, const char* file, std::string* log) {
        if (env) setenv("QZK_TALK_BOX_WIDTH", env, 1);
        else unsetenv("QZK_TALK_BOX_WIDTH");
        if (file) std::ofstream(ini) << file;
        else std::remove(ini.c_str());
        testing::internal::CaptureStderr();
        int w = tdResolveTalkBoxWidth(ini.c_str());
        *log = testing::internal::GetCapturedStderr();
        return w;
    }
    std::string dir, ini;
};

TEST_F(TextSettings, TalkBoxWidth) {
    // A value that is not understood falls back to 180, the same as no setting at all, and only
    // the log tells the two apart. An empty variable counts as unset and lets the file decide,
    // while "original" in the variable beats the file's 250.
    struct Case {
        const char* env;
        const char* file;
        int width;
        bool notUnderstood;
    };
    // Lines of 160 characters, one past the longest the reader takes.
    const std::string longHeader = "[display]\n[" + std::string(158, 'n') + "]\ntalk_box_width = 250\n";
    const std::string longLine = "[display]\n" + std::string(160, 'n') + "\ntalk_box_width = 250\n";
    const Case cases[] = {
        {" \t200 \r\n", nullptr, 200, false},
        {"original", nullptr, 139, false},
        {"139", nullptr, 139, false},
        {"280", nullptr, 280, false},
        {"300", nullptr, 180, true},
        {"wide", nullptr, 180, true},
        {"200px", nullptr, 180, true},
        {"138", nullptr, 180, true},
        {"original", "[display]\ntalk_box_width = 250\n", 139, false},
        {"", "[display]\ntalk_box_width = 250\n", 250, false},
        {nullptr, "[display]\n  talk_box_width\t=  170\r\n", 180, false},
        {nullptr, "[display]\ntalk_box_width = 250\ntalk_box_width = 200\n", 250, false},
        {nullptr, "[display]\ntalk_box_width=original\n", 139, false},
        {nullptr, "[audio]\ntalk_box_width = 250\n", 180, false},
        {nullptr, "[display]\n[other]\ntalk_box_width = 250\n", 180, false},
        {nullptr, "[display] \n; talk_box_width = 250\n# x\ntalk_box_width = 220\n", 220, false},
        {nullptr, "[Display]\ntalk_box_width = 250\n", 180, false},
        // A line too long to read: a header among them still ends the
        // section, as the settings reader has it; another line does not.
        {nullptr, longHeader.c_str(), 180, false},
        {nullptr, longLine.c_str(), 250, false},
        // As editors save it: a byte-order mark, CR or CR LF line ends.
        {nullptr, "\xef\xbb\xbf[display]\rtalk_box_width = 250\r", 250, false},
        {nullptr, "[display]\r\n\r\ntalk_box_width = 220\r\n", 220, false},
        {nullptr, nullptr, 180, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env ? c.env : "(unset)") + " / " + (c.file ? c.file : "(no file)"));
        std::string log;
        EXPECT_EQ(resolve(c.env, c.file, &log), c.width);
        EXPECT_EQ(tdTalkBoxWidth(), c.width);
        EXPECT_EQ(log.find("not understood (original or 139..280)") != std::string::npos, c.notUnderstood) << log;
        // The width is announced only when it differs from 139: 180 and 250 each log a line, 139
        // logs none.
        bool widthLine = log.find("text: talk box width " + std::to_string(c.width) + " px\n") != std::string::npos;
        EXPECT_EQ(widthLine, c.width != 139) << log;
    }
    // The setter has its own fallback: 300 is past 280 and gives 139 here, where the resolver
    // would give 180.
    tdSetTalkBoxWidth(300);
    EXPECT_EQ(tdTalkBoxWidth(), 139);
    tdSetTalkBoxWidth(220);
    EXPECT_EQ(tdTalkBoxWidth(), 220);
}

// A settings.ini past the settings' limit is no one's to read: its width is
// the default, and the file is never taken whole (a sparse file of 1 GiB).
TEST_F(TextSettings, ASettingsFilePastTheLimitIsNotRead) {
    for (const long long size : {(long long)INPUT_CFG_MAX_FILE, (long long)INPUT_CFG_MAX_FILE + 1, 1LL << 30}) {
        SCOPED_TRACE(size);
        std::ofstream(ini) << "[display]\ntalk_box_width = 250\n";
        // Growing the file pads it with zero bytes behind the same two lines, so the setting stays
        // readable at the front and size alone decides between 250 and 180.
        ASSERT_EQ(truncate(ini.c_str(), size), 0);
        std::string log;
        testing::internal::CaptureStderr();
        const int w = tdResolveTalkBoxWidth(ini.c_str());
        log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(w, size <= INPUT_CFG_MAX_FILE ? 250 : 180) << log;
    }
}

TEST_F(TextSettings, TextFitSwitchesAreReadOnce) {
    // The match is case-sensitive, so "Scale" leaves the fit off, and a negative grid counts as 0.
    setenv("QZK_TEXT_FIT", "Scale", 1);
    setenv("QZK_TEXT_FIT_GRID", "-5", 1);
    EXPECT_EQ(tdTextFitOn(), 0);
    EXPECT_EQ(tdTextFitGrid(), 0);
    setenv("QZK_TEXT_FIT", "scale", 1);
    EXPECT_EQ(tdTextFitOn(), 0) << "kept for the run";
    // After the reset the next call reads the environment again, so the "scale" set earlier takes
    // effect only now.
    tdTextSwitchesReset();
    setenv("QZK_TEXT_FIT_GRID", "96", 1);
    EXPECT_EQ(tdTextFitOn(), 1);
    EXPECT_EQ(tdTextFitGrid(), 96);
}

TEST_F(TextSettings, TheWidthWidensTightBudgetsAndEntersTheHash) {
    // TALK* has a tight width equal to the 139 default and ITM* has none, so only the first can
    // follow the talk-box width.
    const char* json = R"({"files": {"TALK*": {"maxWidthPx": 250, "tightWidthPx": 139}, "ITM*": {"maxWidthPx": 90}}})";
    TrOptions o;
    trOptionsInit(&o, settingsWidths, nullptr);
    tdSetTalkBoxWidth(139);
    ASSERT_EQ(tdReflowConfigure(json, strlen(json), &o), 0);
    EXPECT_EQ(tdReflowActive(), 1);
    EXPECT_EQ(trLayoutFind(tdReflowLayout(), "TALK00")->tightBudget, 0);
    uint64_t narrow = tdReflowHash();
    tdSetTalkBoxWidth(200);
    // The new width is taken up by configuring again with the same JSON: the tight budget goes
    // from 0 at width 139 to 200, and the hash changes although the text did not.
    ASSERT_EQ(tdReflowConfigure(json, strlen(json), &o), 0);
    EXPECT_EQ(trLayoutFind(tdReflowLayout(), "TALK00")->tightBudget, 200);
    EXPECT_EQ(trLayoutFind(tdReflowLayout(), "ITMNAM")->tightBudget, 0);
    EXPECT_NE(tdReflowHash(), narrow);

    testing::internal::CaptureStderr();
    // The 3 is the last of the 11 bytes, at offset 10, which is the position the message names. A
    // rejected layout also drops the one configured before it: inactive, null and hash 0.
    EXPECT_EQ(tdReflowConfigure("{\"files\": 3", 11, &o), -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("text: layout.json rejected (layout: expected an object at byte 10); no reflow"),
              std::string::npos)
        << log;
    EXPECT_EQ(tdReflowActive(), 0);
    EXPECT_EQ(tdReflowLayout(), nullptr);
    EXPECT_EQ(tdReflowHash(), 0u);
}

}  // namespace
