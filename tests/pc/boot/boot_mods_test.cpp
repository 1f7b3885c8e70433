// A headless start on a fixture disc with a mods folder: the registry follows
// the settings file's load order and a mod's copy of a disc file is served.
#include "pc/boot.h"

#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"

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
        modsFixtureReset();
        assetSetData(nullptr);
        unsetenv("QZK_USER_DIR");
        portPathsReset();
        discRemoveTree(dir);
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

}  // namespace
