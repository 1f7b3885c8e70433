// A headless start on a fixture disc with a mod of stage patches: the start
// reads every document once, a faulty one is refused with its line, a good
// one is kept and counted, and the start goes on.
#include "pc/boot.h"

#include "fixtures/disc_tables.h"
#include "fixtures/mods_fixture.h"
#include "pc/mods.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "pc/stage_mods.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the real boot inside the test process over a synthetic disc and a private user folder, then
// judges it by its captured stderr and by the patches left loaded. SetUp builds the disc and
// points the port at the folder, put() fills the mods folder, and the test writes the settings
// before calling bootMain. As the boot leaves process-wide state behind, TearDown undoes it.
class BootStageMods : public ::testing::Test {
  protected:
    std::string dir;
    DiscImage img;
    SynthTables tables = synthTables(7);

    void SetUp() override {
        dir = discTempDir("boot_stage_mods");
        std::string err;
        ASSERT_TRUE(discBuild(synthTableDisc(tables, synthExe(tables, 40000, 100, 20000, 30001)), dir + "/disc", &img,
                              &err))
            << err;
        setenv("QZK_USER_DIR", (dir + "/user").c_str(), 1);
        // Comes after the setenv, so that paths worked out from here on use the new folder;
        // TearDown keeps the same order with unsetenv.
        portPathsReset();
    }
    void TearDown() override {
        smUnload();
        modsFixtureReset();
        assetSetData(nullptr);
        plogSetSettings(0, "");
        unsetenv("QZK_USER_DIR");
        portPathsReset();
        discRemoveTree(dir);
    }
    std::string put(const std::string& rel, const std::string& text) {
        const std::string path = dir + "/user/mods/" + rel;
        // EXPECT, since ASSERT needs a function returning void; a failed write is reported but the
        // test runs on.
        EXPECT_TRUE(discWriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
        return path;
    }
};

TEST_F(BootStageMods, TheStartReadsEveryDocumentAndRefusesTheFaultyOnes) {
    modsFixtureAdd(dir + "/user/mods", "town");
    put("town/text/eng/stages.json", "{\"format\": \"stage-text-v1\", \"texts\": {\"hi\": \"Hello there\"}}");
    // Stage 0 is no stage of this build's setups; 200 is.
    const std::string bad = put("town/stages/s000/stage.json", "{\"format\": \"stage-patch-v1\"}");
    const std::string talk = put("town/stages/s200/stage.json",
                                 "{\"format\": \"stage-patch-v1\", \"actors\": {\"patch\": [{\"index\": 0, \"talks\": "
                                 "[{\"text\": \"town:hi\", \"actions\": [[\"give-money\", 10]]}]}]}}");
    // Only the folder's trailing x sets this apart from a stage folder's name.
    const std::string spot =
        put("town/stages/s005x/stage.json", "{\"format\": \"stage-patch-v1\", \"hiddenSpots\": {\"add\": [{\"x\": 1, \"y\": 0}]}}");
    // The log keys let the [stages] lines checked below reach stderr.
    const std::string ini = "[mods]\norder = town\n[debug]\nlog = mods\nchannels = stages\n";
    ASSERT_TRUE(discWriteFile(dir + "/user/settings.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
    std::vector<std::string> args = {"qzk", "--export-all", img.bin};
    std::vector<char*> argv;
    // These pointers reach into the strings of args, which must not change until bootMain returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    bootMain(static_cast<int>(args.size()), argv.data());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("[stages] " + bad + " rejected: there is no stage 0 in this build\n")) << log;
    EXPECT_NE(std::string::npos, log.find("[stages] 1 stage patch file(s) kept\n")) << log;
    EXPECT_EQ(std::string::npos, log.find(spot)) << log;  // s005x is not a patch folder
    // A kept document is counted, not named.
    EXPECT_EQ(std::string::npos, log.find(talk)) << log;
    // Fatal, because the next lines dereference patch 0.
    ASSERT_EQ(1, smPatchCount());
    EXPECT_EQ(200, smPatchAt(0)->stage);
    // Mod texts are numbered from 65536, one past the largest 16-bit value: text 0 gives entry
    // 65536.
    EXPECT_EQ(65536 + smTextFind("town:hi", nullptr), smPatchAt(0)->edits[0].talks[0].entry);
}

}  // namespace
