// The start-up order, seen through what each step leaves behind: a validation
// run goes through every step up to the tool's result without a window.
#include "pc/boot.h"

#include "engine/conditions.h"
#include "engine/items.h"
#include "engine/sound.h"
#include "pc/audio_mod.h"
#include "fixtures/disc_tables.h"
#include "fixtures/stage/screen_tables.h"
#include "pc/images.h"
#include "pc/menu_pack.h"
#include "pc/cd_host.h"
#include "pc/mod_stages.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/table_mods.h"
#include "pc/port_paths.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/program_run.h"
#include "pc/text_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class BootOrder : public ::testing::Test {
  protected:
    std::string dir;
    DiscImage img;

    void SetUp() override {
        dir = discTempDir("boot_order");
        SynthTables tables = synthTables(7);
        std::string err;
        ASSERT_TRUE(discBuild(synthStartDisc(tables), dir + "/disc", &img,
                              &err))
            << err;
        setenv("QZK_USER_DIR", (dir + "/user").c_str(), 1);
        portPathsReset();
    }
    void TearDown() override {
        // The next start opens its own disc: one left open would be read instead.
        pfsDiscClose();
        pcCdReaderClose();
        menuPackReset();
        stageObjPackReset();
        modsFixtureReset();
        // The start sealed the mods' stage registry: a later test registers anew.
        msReset();
        assetSetData(nullptr);
        unsetenv("QZK_USER_DIR");
        portPathsReset();
        discRemoveTree(dir);
    }

    // The standard output of the last boot.
    std::string out;

    // The exit code of a start with `args`.
    int boot(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = bootMain(static_cast<int>(args.size()), argv.data());
        ::testing::internal::GetCapturedStderr();
        out = ::testing::internal::GetCapturedStdout();
        return code;
    }
};

TEST_F(BootOrder, ValidationRunsEveryStepInOrder) {
    // The target's folder does not exist.
    EXPECT_EQ(boot({"qzk", "--validate-mod", dir + "/elsewhere/mymod", img.bin}), 2);
    EXPECT_EQ(out, "validate: there is no mod in the folder \"" + dir +
                       "/elsewhere/mymod\" (a path is read as it is written)\n");
    const std::string data = dir + "/user/data";
    EXPECT_STREQ(assetDataDir(), data.c_str());
    EXPECT_EQ(modsReportCount(), 0);  // the target's folder does not exist
    EXPECT_EQ(ITEM_FUNCS.getCategory, safeGetCategory);  // the guard is in before the content mods
    // The audio mods name the banks the sound front opens.
    SOUND.banks[1].id = 0x2A;
    audioModBankOpened(1);
    EXPECT_STRNE(audioModBankOf(1), "");
    SOUND.banks[1].id = 0;
    audioModSetup(nullptr);
    // The tuning files load between the mods and tmInit: their reference copies are there.
    EXPECT_TRUE(portIsFile((data + "/config/stage_banner.json").c_str()));
    EXPECT_TRUE(portIsFile((data + "/config/transitions.json").c_str()));
    // The event tables registered with the data folder: their reference files.
    EXPECT_TRUE(portIsFile((data + "/tables/special_conditions.json").c_str()));
    EXPECT_TRUE(portIsFile((data + "/tables/party_stat_thresholds.json").c_str()));
}

// A mod's table patch is read and applied at start; a patch of another
// format is refused whole, and the reference files are in the data folder.
TEST_F(BootOrder, ModTablePatchesApplyAtStart) {
    int32_t required[MONEY_STEPS];
    memcpy(required, MONEY_REQUIRED, sizeof required);
    const std::string mods = dir + "/user/mods";
    modsFixtureAdd(mods, "a");
    modsFixtureAdd(mods, "b");
    const std::string good = "{\"format\": \"money_required-v1\", \"rows\": {\"2\": {\"amount\": 2750}}}";
    const std::string v2 = "{\"format\": \"money_gains-v2\", \"rows\": {\"0\": {\"amount\": 1}}}";
    ASSERT_TRUE(discWriteFile(mods + "/a/tables/money_required.json", std::vector<uint8_t>(good.begin(), good.end())));
    ASSERT_TRUE(discWriteFile(mods + "/b/tables/money_gains.json", std::vector<uint8_t>(v2.begin(), v2.end())));
    std::vector<std::string> args = {"qzk", img.bin, "--validate-mods"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(bootMain(static_cast<int>(args.size()), argv.data()), 1);
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("mod a (0, assets)\n  ok\nmod b (0, assets)\n  error   tables/money_gains.json rejected: "
                          "unknown format \"money_gains-v2\" (expected \"money_gains-v1\") at line 1, column 12\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(2750, MONEY_REQUIRED[2]);
    EXPECT_EQ(100, MONEY_GAINS[0]);
    const std::string data = dir + "/user/data";
    for (const char* t : {"special_conditions", "money_required", "money_gains", "money_losses", "progress_ranges",
                          "party_stat_thresholds"})
        EXPECT_TRUE(portIsFile((data + "/tables/" + t + ".json").c_str())) << t;
    tmClear();
    memcpy(MONEY_REQUIRED, required, sizeof required);
}

TEST_F(BootOrder, ValidationOfAllModsLoadsEveryModOfTheModsFolder) {
    modsFixtureAdd(dir + "/user/mods", "b");
    const std::string ini = "[mods]\norder = -b\n";
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    EXPECT_EQ(boot({"qzk", img.bin, "--validate-mods", "--export-all"}), 0);
    EXPECT_EQ(out.rfind("validating 1 mod\nmod b (0, assets)\n  ok\n", 0), 0u) << out;
    EXPECT_EQ(modsCount(), 1);  // every valid mod, b too, which the order turns off
    EXPECT_STREQ(modsNameOf(0), "b");
    ASSERT_EQ(modsReportCount(), 1);
    EXPECT_EQ(modsReportAt(0)->offInGame, 1);
    EXPECT_NE(fileText(dir + "/user/data/stages/manifest.json").find("\"stage-data\""), std::string::npos);
    EXPECT_NE(imgGetStageHooks()->begin, nullptr);  // the stage-object packer is in before the checks
    EXPECT_EQ(out.find("export-all:"), std::string::npos) << out;
}

TEST_F(BootOrder, ExportAllReadsTheLoadOrderAndRunsTheExports) {
    // The load order comes from the settings file.
    const std::string ini = "[mods]\norder = b,a\n";
    modsFixtureAdd(dir + "/user/mods", "a");
    modsFixtureAdd(dir + "/user/mods", "b");
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    const int code = boot({"qzk", "--export-all", img.bin});
    // The stage export has nothing to fail on; the fixture disc's sound bank
    // files hold no banks, so the audio export fails each of the 71.
    EXPECT_EQ(code, 1);
    EXPECT_NE(fileText(dir + "/user/data/stages/manifest.json").find("\"stage-data\""), std::string::npos);
    EXPECT_NE(imgGetStageHooks()->begin, nullptr);
    EXPECT_NE(imgGetMenuHooks()->begin, nullptr);
    EXPECT_EQ(out.rfind("export-all: start\n", 0), 0u) << out;
    EXPECT_NE(out.find("export-all: Done, 71 failed\n"), std::string::npos) << out;
    ASSERT_EQ(modsCount(), 2);
    EXPECT_STREQ(modsNameOf(0), "b");
    EXPECT_STREQ(modsNameOf(1), "a");
}

// Stage 780's screens at start: missing from file 489, one line and nothing
// drawn; held there, installed and drawn.
TEST_F(BootOrder, StageScreensAreFoundInTheirModuleAtStart) {
    auto start = [&](const std::string& bin) {
        std::vector<std::string> args = {"qzk", bin, "--export-all"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        bootMain(static_cast<int>(args.size()), argv.data());
        ::testing::internal::GetCapturedStdout();
        return ::testing::internal::GetCapturedStderr();
    };
    // The start's one summary line names them.
    const std::string missing = "WSTAG780_screenQuads";
    std::string log = start(img.bin);
    EXPECT_NE(log.find(missing), std::string::npos) << log;
    EXPECT_TRUE(screensDrawn().empty());

    // The module's first sector holds the quads, then the cells.
    SynthTables tables = synthTables(7);
    DiscSpec spec = synthStartDisc(tables);
    const ScreenTables screens = screenTables(9);
    for (DiscEntry& e : spec.files)
        if (e.path == "AAA/D0/F0489.BIN") {
            e.data.assign((size_t)tables.counts[489] * 2048, 0x5A);
            screenPutQuads(e.data, 0, screens.quads);
            screenPutCells(e.data, SCREEN_QUADS_SIZE, screens.cells);
            e.zeroSize = 0;
            e.sparse = false;
        }
    DiscImage with;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir + "/disc780", &with, &err)) << err;
    // A folder of its own: the same tree's cache would answer for the first disc.
    setenv("QZK_USER_DIR", (dir + "/user780").c_str(), 1);
    portPathsReset();
    log = start(with.bin);
    EXPECT_EQ(log.find(missing), std::string::npos) << log;
    EXPECT_EQ(screensDrawn().size(), 40u);
    WSTAG780_clearScreenTables();
}

}  // namespace
