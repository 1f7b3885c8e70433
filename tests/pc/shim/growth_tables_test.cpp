// The report's growth tables: keyed by tier, re-applied on each report entry
// over restored data, their changed rows logged once per run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "battle/report.h"
#include "codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/growth_tables.h"
#include "pc/plog.h"

namespace {

// Row keys are tier values and not indices: key 5 is element 1 of levelExp, and key 80 is row 5 of
// statGains. A key that matches no tier is rejected while the file's other rows still apply.
TEST(GrowthTables, TiersAreKeysAndChangesAreLoggedOnce) {
    // The tables are globals that the patch writes to, so copies are kept both for the expected
    // values and for the clean-up.
    int32_t levelExp[4], statGains[6][9];
    memcpy(levelExp, STFGTREP_levelExp, sizeof levelExp);
    memcpy(statGains, STFGTREP_statGains, sizeof statGains);
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::string root = "/tmp/qzk-growth-" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    modsFixtureAdd(root, "a");
    modsFixtureInit(root, {"a"});
    std::filesystem::create_directories(root + "/a/tables");
    codec_test::writeFile(root + "/a/tables/level_exp.json",
                          std::string(R"({"format": "level_exp-v1", "rows": {"5": {"exp": 77}, "2": {"exp": 1}}})"));
    // A string with a sign is a change relative to the original, so gain8 ends at its old value
    // plus 1, whereas exp 77 replaces the value.
    codec_test::writeFile(root + "/a/tables/stat_gains.json",
                          std::string(R"({"format": "stat_gains-v1", "rows": {"80": {"gain8": "+1"}}})"));
    tmInit(nullptr);
    plogSetSettings(PLOG_MODS, "tables");
    testing::internal::CaptureStderr();
    EXPECT_EQ(5, gameTablesRegisterReport());
    gameTablesApplyReport();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("level_exp.json row \"2\" rejected: no row with that key\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[tables] level_exp row 5: exp 77 (orig " + std::to_string(levelExp[1]) +
                                          ") by mods/a\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("[tables] stat_gains row 80: gain8 " + std::to_string(statGains[5][8] + 1)))
        << log;
    EXPECT_EQ(77, STFGTREP_levelExp[1]);
    EXPECT_EQ(statGains[5][8] + 1, STFGTREP_statGains[5][8]);
    // The report restores its data on entry; the patch goes on again, unlogged.
    memcpy(STFGTREP_levelExp, levelExp, sizeof levelExp);
    // The second apply must patch the restored table again, but its rows were already reported in
    // this run.
    testing::internal::CaptureStderr();
    gameTablesApplyReport();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", log);
    EXPECT_EQ(77, STFGTREP_levelExp[1]);

    tmClear();
    plogSetSettings(0, "");
    modsFixtureReset();
    // The patched values would otherwise stay in the globals for later tests in this process.
    memcpy(STFGTREP_levelExp, levelExp, sizeof levelExp);
    memcpy(STFGTREP_statGains, statGains, sizeof statGains);
    std::filesystem::remove_all(root);
}

}  // namespace
