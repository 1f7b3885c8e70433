// The report's growth tables: keyed by tier, re-applied on each report entry
// over restored data, their changed rows logged once per run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "battle/report.h"
#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/growth_tables.h"
#include "pc/partner_registry.h"
#include "pc/plog.h"

namespace {

// Patches the level, stat gain and evolution tables of the report and follows them through two
// applications. The tables are registered once, then gameTablesApplyReport writes the patched rows
// over whatever data the report holds at that moment. It runs again after the level data is
// restored by hand, and must then give the same values without logging. For the evolutions it also
// asks a callback which list each partner uses, so a list extended by a mod gets the patch too.
TEST(GrowthTables, TiersAreKeysAndChangesAreLoggedOnce) {
    int32_t levelExp[4], statGains[6][9];
    memcpy(levelExp, STFGTREP_levelExp, sizeof levelExp);
    memcpy(statGains, STFGTREP_statGains, sizeof statGains);
    const std::string root = "/tmp/qzk-growth-" + std::to_string(getpid());
    std::filesystem::remove_all(root);
    modsFixtureAdd(root, "a");
    modsFixtureInit(root, {"a"});
    std::filesystem::create_directories(root + "/a/tables");
    // The keys are tiers and not indices: 5 is index 1 of the array, while 2 is no tier and is
    // refused.
    codec_test::writeFile(root + "/a/tables/level_exp.json",
                          std::string(R"({"format": "level_exp-v1", "rows": {"5": {"exp": 77}, "2": {"exp": 1}}})"));
    // Tier 80 is index 5, and "+1" adds to the game's gain instead of replacing it.
    codec_test::writeFile(root + "/a/tables/stat_gains.json",
                          std::string(R"({"format": "stat_gains-v1", "rows": {"80": {"gain8": "+1"}}})"));
    // An evolution key is the partner times 100 plus the entry, so 203 is entry 3 of partner 2. A
    // list has entries 0 to 43, so 44 names nothing. Row 0 fails on its field's value.
    codec_test::writeFile(root + "/a/tables/evolutions.json",
                          std::string(R"({"format": "evolutions-v1", "rows": {"203": {"stat": 3, "value": 40},
                              "0": {"vaskrel": 54}, "44": {"stat": 1}}})"));
    // The disc's lists: partner p's entry k leads to form p + k + 1.
    constexpr int LISTED = int(GAME_DISC_PARTNERS) * int(EVOLUTION_DISC_RULES);
    static PcEvolution lists[LISTED];
    // Entries 40 to 43 wrap round to the first forms: entry 41 of partner 1 gives 1 + 1 + 1 = 3.
    for (int i = 0; i < LISTED; i++)
        lists[i] = {i / EVOLUTION_DISC_RULES + i % EVOLUTION_DISC_RULES % 40 + 1, {{0, 1}, {0, 1}}, 0, 0};
    ASSERT_EQ(0, STFGTREP_installEvolutions(lists, LISTED, nullptr, 0));
    // Partner 2's extended list, which also holds a mod's rule after the 44.
    static PcEvolution extended[EVOLUTION_DISC_RULES + 1];
    // Partner 2's entries start at 2 * 44 = 88 in the flat list.
    memcpy(extended, lists + 2 * EVOLUTION_DISC_RULES, EVOLUTION_DISC_RULES * sizeof(PcEvolution));
    extended[EVOLUTION_DISC_RULES] = {60, {{0, 1}, {0, 1}}, 0, 0};
    tmInit(nullptr);
    plogSetSettings(PLOG_MODS, "tables");
    testing::internal::CaptureStderr();
    EXPECT_EQ(6, gameTablesRegisterReport());
    // Returning the original means the partner has no list of its own. For partner 2 the patched
    // rules are written into the list returned, so it has to be writable storage that holds at
    // least the 44 entries.
    gameTablesApplyReport([](int32_t p, const PcEvolution* original) -> const PcEvolution* {
        return p == 2 ? extended : original;
    });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("level_exp.json row \"2\" rejected: no row with that key\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[tables] level_exp row 5: exp 77 (orig " + std::to_string(levelExp[1]) +
                                          ") by mods/a\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("[tables] stat_gains row 80: gain8 " + std::to_string(statGains[5][8] + 1)))
        << log;
    EXPECT_EQ(77, STFGTREP_levelExp[1]);
    EXPECT_EQ(statGains[5][8] + 1, STFGTREP_statGains[5][8]);
    EXPECT_NE(std::string::npos, log.find("evolutions.json row \"0\" field \"vaskrel\" rejected")) << log;
    EXPECT_NE(std::string::npos, log.find("evolutions.json row \"44\" rejected: no row with that key")) << log;
    const PcEvolution& e = STFGTREP_discEvolutions(2)[3];
    EXPECT_EQ(3, e.stat);
    EXPECT_EQ(40, e.value);
    // The refused value leaves the form set up above, 0 + 0 + 1.
    EXPECT_EQ(1, STFGTREP_discEvolutions(0)[0].vaskrel);
    EXPECT_EQ(3, extended[3].stat) << "copied over the extended list's first 44";
    EXPECT_EQ(60, extended[EVOLUTION_DISC_RULES].vaskrel) << "the mod's rule after them stays";
    // The report restores its data on entry; the patch goes on again, unlogged.
    memcpy(STFGTREP_levelExp, levelExp, sizeof levelExp);
    testing::internal::CaptureStderr();
    // Called without a callback and without registering again: the patches stay registered until
    // tmClear.
    gameTablesApplyReport();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", log);
    EXPECT_EQ(77, STFGTREP_levelExp[1]);

    tmClear();
    // Drops the evolution lists this test installed, which would otherwise stay in place for later
    // tests.
    STFGTREP_clearTables();
    plogSetSettings(0, "");
    modsFixtureReset();
    memcpy(STFGTREP_levelExp, levelExp, sizeof levelExp);
    memcpy(STFGTREP_statGains, statGains, sizeof statGains);
    std::filesystem::remove_all(root);
}

}  // namespace
