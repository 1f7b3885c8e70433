/*
 * Checks which log messages pass for a channel and a level, and also the parsing of level words
 * and the shape of what reaches stderr. The parameterised cases send environment pairs and an
 * optional settings list through one body that asks about levels 1 and 2. The log's decisions are
 * state shared by the whole process, so tests that change them call plogReset before and after,
 * and set their inputs in between. The line splitter is apart from this: its state is the buffer
 * and fill count the caller passes in.
 */
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Cleared around each parameterised case, since a variable left over from the developer's shell
// would change the answers.
const char* const kPlogVars[] = {"QZK_LOG", "QZK_MOD_LOG", "QZK_LOG_CHANNELS", "QZK_TABLE_TRACE", "QZK_FS_TRACE",
                             "QZK_IMG_TRACE", "QZK_STAGE_TIMING", "QZK_MEMCARD_TRACE", "QZK_TEXT_TRACE",
                             "QZK_BATTLE_EVENT_LOG"};

struct EnvCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    const char* settingsChannels;  // null: plogSetSettings not called
    const char* channel;
    bool on1;
    bool on2;
};

void PrintTo(const EnvCase& c, std::ostream* os) { *os << c.name; }

class PlogEnv : public ::testing::TestWithParam<EnvCase> {
  protected:
    void SetUp() override {
        for (const char* v : kPlogVars) unsetenv(v);
        plogReset();
    }
    void TearDown() override {
        for (const char* v : kPlogVars) unsetenv(v);
        plogReset();
    }
};

TEST_P(PlogEnv, DecidesByLevelAndChannel) {
    const EnvCase& c = GetParam();
    // This runs after the reset in SetUp, so the log has to take the variables into account from
    // here on, not from values remembered earlier.
    for (auto& kv : c.env) setenv(kv.first, kv.second, 1);
    if (c.settingsChannels) plogSetSettings(0, c.settingsChannels);
    EXPECT_EQ(plogOn(c.channel, 1), c.on1);
    EXPECT_EQ(plogOn(c.channel, 2), c.on2);
}

// Level 1 is mods and 2 is trace, so a mods setting gives true then false. List entries are
// trimmed and matched whole without regard to case: " Stages ,\tsaves " admits stages but not
// stage. An empty list in the environment still beats the settings list and admits saves.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlogEnv,
    ::testing::Values(
        EnvCase{"nothing_set", {}, nullptr, "tasks", false, false},
        EnvCase{"trace_all_channels", {{"QZK_LOG", "trace"}}, nullptr, "stages", true, true},
        EnvCase{"off_with_mod_log", {{"QZK_LOG", "off"}, {"QZK_MOD_LOG", "1"}}, nullptr, "mods", true, false},
        EnvCase{"upper_true_is_mods", {{"QZK_LOG", "TRUE"}}, nullptr, "mods", true, false},
        EnvCase{"unknown_word_is_unset", {{"QZK_LOG", "verbose"}}, nullptr, "mods", false, false},
        EnvCase{"listed_stages", {{"QZK_LOG", "trace"}, {"QZK_LOG_CHANNELS", " Stages ,\tsaves "}}, nullptr, "stages",
                true, true},
        EnvCase{"listed_saves", {{"QZK_LOG", "trace"}, {"QZK_LOG_CHANNELS", " Stages ,\tsaves "}}, nullptr, "saves",
                true, true},
        EnvCase{"prefix_not_listed", {{"QZK_LOG", "trace"}, {"QZK_LOG_CHANNELS", " Stages ,\tsaves "}}, nullptr,
                "stage", false, false},
        EnvCase{"empty_env_list_overrides_settings", {{"QZK_LOG", "trace"}, {"QZK_LOG_CHANNELS", ""}}, "tasks", "saves",
                true, true},
        EnvCase{"settings_list_used_without_env_list", {{"QZK_LOG", "trace"}}, "tasks", "saves", false, false},
        EnvCase{"legacy_fs_trace_files", {{"QZK_FS_TRACE", "1"}}, nullptr, "files", true, true},
        EnvCase{"legacy_fs_trace_not_tasks", {{"QZK_FS_TRACE", "1"}}, nullptr, "tasks", false, false},
        EnvCase{"legacy_zero_is_off", {{"QZK_FS_TRACE", "0x"}}, nullptr, "files", false, false}),
    [](const ::testing::TestParamInfo<EnvCase>& i) { return std::string(i.param.name); });

TEST(Plog, ParseLevel) {
    struct {
        // Leading blanks and case are ignored and the word ends at a blank, so "false x" is 0. -1
        // means no usable level, which differs from 0, an explicit off.
        const char* text;
        int level;
    } cases[] = {{nullptr, -1}, {"", -1},        {"  \tTrace\n", 2}, {"MODS", 1},  {"on", 1},
                 {"0", 0},      {"false x", 0},   {"verbose", -1},   {"1234567890123456", -1}};
    for (auto& c : cases) EXPECT_EQ(plogParseLevel(c.text), c.level) << (c.text ? c.text : "(null)");
    EXPECT_STREQ(plogLevelName(5), "trace");
    EXPECT_STREQ(plogLevelName(1), "mods");
    EXPECT_STREQ(plogLevelName(-3), "off");
}

TEST(Plog, SettingsLevelClampsAndMaxFollows) {
    for (const char* v : kPlogVars) unsetenv(v);
    plogReset();
    EXPECT_EQ(plogMax, -1);
    // 9 is clamped to 2, and plogMax moves from its undecided -1 to the same value.
    plogSetSettings(9, "");
    EXPECT_EQ(plogMax, 2);
    EXPECT_TRUE(plogOn("anything", 2));
    plogReset();
}

TEST(Plog, LineFormat) {
    testing::internal::CaptureStderr();
    plogLine("saves", "slot %d\n", 2);
    plogRaw("more\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[saves] slot 2\nmore\n");
}

TEST(Plog, LineSplitDropsReturnsAndWrapsFullBuffer) {
    std::vector<std::string> got;
    auto emit = [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); };
    // Five bytes hold four characters and the terminator. "ab" ends at its newline with the return
    // dropped, "cdef" fills the buffer and is emitted early, and "gh" ends at the last newline,
    // leaving fill at 0.
    char buf[5];
    size_t fill = 0;
    const char data[] = "ab\r\ncdefgh\n";
    int n = plogLineSplit(buf, &fill, sizeof buf, data, sizeof data - 1, emit, &got);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "ab");
    EXPECT_EQ(got[1], "cdef");
    EXPECT_EQ(got[2], "gh");
    EXPECT_EQ(fill, 0u);
}

}  // namespace
