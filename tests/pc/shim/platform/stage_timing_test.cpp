// The stage-timing switch: QZK_STAGE_TIMING's level, or the "stage" channel
// at trace level; and the line format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "pc/plog.h"
#include "pc/stage_timing.h"

namespace {

// QZK_MOD_LOG is never set by these tests, but it is cleared with the others so that a value
// inherited from the shell cannot change what the log settings resolve to.
const char* const kTimingVars[] = {"QZK_STAGE_TIMING", "QZK_LOG", "QZK_LOG_CHANNELS", "QZK_MOD_LOG"};

class StageTiming : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Unsets the variables before the two resets, because the level is kept once it has been read:
    // a changed environment counts only after a reset. It runs on both sides of each test, so
    // nothing leaks in or out.
    void clear() {
        for (const char* v : kTimingVars) unsetenv(v);
        stageTimingReset();
        plogReset();
    }
};

TEST_F(StageTiming, LevelAndSwitch) {
    struct Case {
        const char* timing;  // null: unset
        const char* log;
        const char* channels;
        // Only leading digits count, so "3x" gives 3 and "0yes" gives 0. Text without a number,
        // and a number above 3, both fall back to level 1. The last four rows show the switch
        // turned on through the log alone while the level stays 0.
        int level, on;
    } cases[] = {
        {nullptr, nullptr, nullptr, 0, 0}, {"", nullptr, nullptr, 0, 0},     {"0", nullptr, nullptr, 0, 0},
        {"0yes", nullptr, nullptr, 0, 0},  {"1", nullptr, nullptr, 1, 1},    {"yes", nullptr, nullptr, 1, 1},
        {"2", nullptr, nullptr, 2, 1},     {"3x", nullptr, nullptr, 3, 1},   {"4", nullptr, nullptr, 1, 1},
        {nullptr, "trace", "stage", 0, 1}, {nullptr, "trace", nullptr, 0, 1}, {nullptr, "mods", "stage", 0, 0},
        {nullptr, "trace", "stages", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.timing ? c.timing : "(unset)") + " / " + (c.log ? c.log : "-") + " / " +
                     (c.channels ? c.channels : "-"));
        clear();
        if (c.timing) setenv("QZK_STAGE_TIMING", c.timing, 1);
        if (c.log) setenv("QZK_LOG", c.log, 1);
        if (c.channels) setenv("QZK_LOG_CHANNELS", c.channels, 1);
        EXPECT_EQ(stageTimingLevel(), c.level);
        EXPECT_EQ(stageTimingOn(), c.on);
    }
}

TEST_F(StageTiming, TheLevelIsReadOnce) {
    setenv("QZK_STAGE_TIMING", "2", 1);
    EXPECT_EQ(stageTimingLevel(), 2);
    setenv("QZK_STAGE_TIMING", "0", 1);
    EXPECT_EQ(stageTimingLevel(), 2);
}

TEST_F(StageTiming, LinesCountFromTheFirstOne) {
    double before = stageTimingNowMs();
    testing::internal::CaptureStderr();
    stageTimingLog("first %d", 1);
    stageTimingLog("second %s", "line");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GE(stageTimingNowMs(), before);
    std::smatch m;
    // Groups 1 and 3 are the frame numbers of the two lines and group 2 is the second line's time.
    // The first line must read exactly t=0.0.
    ASSERT_TRUE(std::regex_match(err, m,
                                 std::regex("\\[stage\\] t=0\\.0 f=(-?[0-9]+) first 1\n"
                                            "\\[stage\\] t=([0-9]+\\.[0-9]) f=(-?[0-9]+) second line\n")))
        << err;
    EXPECT_EQ(m[1], m[3]);
}

}  // namespace
