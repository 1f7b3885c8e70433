// A headless start on a fixture disc with a mods folder: the registry follows
// the settings file's load order, a mod's copy of a disc file is served, and
// stage patch documents are read once, the faulty ones refused with a line.
#include "pc/boot.h"

#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/stage_mods.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class BootMods : public ::testing::Test {
  protected:
    std::string dir;
    DiscImage img;
    SynthTables tables = synthTables(7);

    void SetUp() override {
        dir = discTempDir("boot_mods");
        std::string err;
        ASSERT_TRUE(discBuild(synthTableDisc(tables, synthExe(tables, 40000, 100, 20000, 30001)), dir + "/disc", &img,
                              &err))
            << err;
        setenv("QZK_USER_DIR", (dir + "/user").c_str(), 1);
        portPathsReset();
    }
    void TearDown() override {
        smUnload();
        plogSetSettings(0, "");
        modsFixtureReset();
        assetSetData(nullptr);
        unsetenv("QZK_USER_DIR");
        portPathsReset();
        discRemoveTree(dir);
    }
    std::string put(const std::string& path, const std::string& text) {
        EXPECT_TRUE(discWriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
        return path;
    }
    std::string boot(std::vector<std::string> args, int* code) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        *code = bootMain(static_cast<int>(args.size()), argv.data());
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(BootMods, TheLoadOrderOfTheSettingsFileAndAModdedDiscFile) {
    const std::string mods = dir + "/user/mods";
    size_t f = 0;
    while (tables.sectors[f] == 0) f++;
    char rel[64];
    snprintf(rel, sizeof rel, "D%zu/F%04zu.BIN", f / 500, f);
    const std::vector<uint8_t> early = {'e', 'a', 'r', 'l', 'y'}, late = {'l', 'a', 't', 'e'};
    ASSERT_TRUE(discWriteFile(modsFixtureAdd(mods, "early") + "/files/" + rel, early));
    ASSERT_TRUE(discWriteFile(modsFixtureAdd(mods, "late") + "/FILES/" + rel, late));
    modsFixtureAdd(mods, "spare");
    const std::string ini = "[mods]\norder = late, early\n";
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    int code = 0;
    std::string log = boot({"qzk", "--export-all", img.bin}, &code);
    EXPECT_NE(log.find("[mods] 2 active in " + mods + " (settings.ini order): late early\n"), std::string::npos)
        << log;
    ASSERT_EQ(modsCount(), 2);
    EXPECT_EQ(modsReportAt(2)->status, MODS_OFF);

    // The game reads the disc file: the first mod of the order wins, since
    // the settings put it last in load order.
    int32_t file = pfsNumberOf(rel);
    ASSERT_GE(file, 0);
    int32_t len = 0;
    int source = -1;
    ::testing::internal::CaptureStderr();
    const uint8_t* bytes = pfsResolve(file, &len, 0, &source);
    log = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(source, PFS_SRC_RAW);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + len), early);
    EXPECT_EQ(log, std::string("[files] override ") + rel + " from mods/early\n");
}

TEST_F(BootMods, TheStartReadsEveryDocumentAndRefusesTheFaultyOnes) {
    modsFixtureAdd(dir + "/user/mods", "town");
    put(dir + "/user/mods/town/text/eng/stages.json", "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hello there\"}}");
    // Stage 0 is no stage of this build's setups; 200 is.
    const std::string bad = put(dir + "/user/mods/town/stages/s000/stage.json", "{\"format\": \"stage-patch-v1\"}");
    const std::string talk = put(dir + "/user/mods/town/stages/s200/stage.json",
                                 "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 0, \"talks\": "
                                 "[{\"text\": \"town:hi\", \"actions\": [[\"give-money\", 10]]}]}]}}");
    const std::string spot =
        put(dir + "/user/mods/town/stages/s005x/stage.json", "{\"format\": \"stage-patch-v1\", \"hiddenSpots\": {\"add\": [{\"x\": 1, \"y\": 0}]}}");
    const std::string ini = "[mods]\norder = town\n[debug]\nlog = mods\nchannels = stages\n";
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    int code = 0;
    const std::string log = boot({"qzk", "--export-all", img.bin}, &code);
    EXPECT_NE(std::string::npos, log.find("[stages] " + bad + " rejected: there is no stage 0 in this build\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[stages] 1 stage patch file(s) kept\n")) << log;
    EXPECT_EQ(std::string::npos, log.find(spot)) << log;  // s005x is not a patch folder
    EXPECT_EQ(std::string::npos, log.find(talk)) << log;
    ASSERT_EQ(1, smPatchCount());
    EXPECT_EQ(200, smPatchAt(0)->stage);
    EXPECT_EQ(65536 + smTextFind("town:hi", nullptr), smPatchAt(0)->edits[0].talks[0].entry);
}

}  // namespace
