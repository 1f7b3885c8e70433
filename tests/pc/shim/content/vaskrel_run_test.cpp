// A content mod of creatures in the program itself, run headless over a
// fixture disc whose fighters and battle files are noise: no crash, the
// refusals of a change of an absent creature and of encounter "335", the
// reference files of the tables registered at the first mode, and the exit
// report.
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The run is judged from outside, by its exit code, its two output streams and the files it
// leaves. The mod therefore has to be complete on disk before the program starts.
TEST(VaskrelRun, ACreatureModOverNoiseFilesRunsAndReports) {
    const std::string tmp = discTempDir("vaskrel_run"), user = tmp + "/user";
    const std::string mod = modsFixtureAdd(user + "/mods", "zoo", "{\"format\": \"mod-v1\", \"kind\": \"content\"}");
    std::filesystem::create_directories(mod + "/vaskrel/d470");
    std::filesystem::create_directories(mod + "/vaskrel/newt");
    std::filesystem::create_directories(mod + "/content");
    std::ofstream(mod + "/vaskrel/d470/vaskrel.json")
        << "{\"format\": \"vaskrel-vaskrel-v1\", \"enemy\": {\"item\": 1}}";
    // This creature is new and takes its id from the mod and its folder, "zoo:newt". It builds on
    // creature 470, which the noise disc does not yield, so it must be refused by its base.
    std::ofstream(mod + "/vaskrel/newt/vaskrel.json")
        << "{\"format\": \"vaskrel-vaskrel-v1\", \"base\": 470, \"title\": {\"eng\": \"Newt\"}}";
    // Encounter numbers run from 1 to 334, so 335 is the first one past the end.
    std::ofstream(mod + "/content/encounters.json")
        << "{\"format\": \"encounters-v1\", \"encounters\": {\"335\": {\"1\": {\"enemy\": 0}}}}";
    SynthTables t = synthTables(5);
    DiscSpec spec = synthStartDisc(t);
    uint32_t seed = 3;
    for (DiscEntry& e : spec.files)
        if (e.path == "AAA/D0/F0460.BIN" || e.path == "AAA/D0/F0463.BIN") {
            // The pattern takes its length from zeroSize, so it must be made before the next line
            // clears that field. The first match gets seed 3 and the second 4, so the two files
            // differ.
            e.data = discPattern(e.zeroSize, seed++);
            e.zeroSize = 0;
            e.sparse = false;
        }
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;
    ProgramRun r = runProgram(tmp, "", {img.cue, "30"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string changes = mod + "/vaskrel/d470/vaskrel.json";
    // The first text stops at the reason, so more may follow it on the line. The second ends in a
    // line break, so its reason must be the last thing said.
    for (const std::string& line : {
             "[vaskrel] " + changes + " vaskrel \"qzk:vaskrel/470\" rejected: no such Vaskrel",
             "[vaskrel] " + mod + "/content/encounters.json encounter \"335\" rejected: the encounter is 1..334\n",
         })
        EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
    EXPECT_NE(r.err.find("[vaskrel] " + mod + "/vaskrel/newt/vaskrel.json vaskrel \"zoo:newt\" rejected: \"base\" "
                         "qzk:vaskrel/470"),
              std::string::npos)
        << r.err;
    for (const char* table : {"item_prices", "shop_stock", "inns", "weapon_data"})
        EXPECT_TRUE(std::filesystem::exists(user + "/data/tables/" + table + ".json")) << table << r.err;
    EXPECT_NE(r.out.find("boot: final party "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("; starter team "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("boot: the run ended after "), std::string::npos) << r.out;
    // The folder is removed only here, so an ASSERT that fails earlier leaves it on disk for a
    // look.
    discRemoveTree(tmp);
}

}  // namespace
