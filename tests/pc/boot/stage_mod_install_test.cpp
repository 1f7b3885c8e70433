// The start-up installation of stage mods: without mods nothing is kept; with
// them, new stages are registered and sealed before the documents are read
// (a patch names a new stage by its key), a new stage its own document
// refuses is reported back and never installed, and the accepted one is
// served as files last.
#include "pc/stage_mod_boot.h"

#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/png_fixture.h"
#include "pc/mod_stages.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/stage_mods.h"
#include "pc/stage_new.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class StageModInstall : public ::testing::Test {
  protected:
    codec_test::TempDir dir;
    void SetUp() override {
        if (pfsVirtualBase() <= 0) pfsInit(nullptr, 2000);
    }
    void TearDown() override {
        smUnload();
        msReset();
        pfsClearVirtualFiles();
        modsFixtureReset();
        plogSetSettings(0, "");
    }
    // A new stage of mod "a" whose trigger layer names slot 1 and whose
    // document adds `slots` slots.
    void newStage(const std::string& name, int slots) {
        const std::string d = dir.path + "/a/stages/" + name;
        fs::create_directories(d);
        std::string add;
        for (int i = 0; i < slots; i++) add += std::string(i ? ", " : "") + "{\"key\": \"d" + std::to_string(i) + "\", \"type\": 1}";
        codec_test::writeFile(d + "/stage.json", "{\"format\": \"stage-new-v1\", \"start\": {\"x\": 10, \"y\": 10}, "
                                                 "\"slots\": {\"add\": [" + add + "]}}");
        const std::vector<FixRgba> pal = {{0, 0, 0, 255}, {9, 9, 9, 255}};
        codec_test::writeFile(d + "/background.png", fixIndexedPngOf(128, 128, pal, [](int, int) { return 0; }));
        codec_test::writeFile(d + "/floor.png", fixIndexedPngOf(128, 128, pal, [](int, int) { return 1; }));
        codec_test::writeFile(d + "/triggers.png", fixIndexedPngOf(128, 128, pal, [](int x, int) { return x == 3; }));
    }
    std::string install(const std::vector<std::string>& mods) {
        for (const std::string& m : mods) modsFixtureAdd(dir.path, m);
        modsFixtureInit(dir.path, mods);
        plogSetSettings(PLOG_MODS, "stages");
        testing::internal::CaptureStderr();
        pcInstallStageMods();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(StageModInstall, WithoutModsNothingIsKept) {
    EXPECT_EQ(install({}), "");
    EXPECT_EQ(smPatchCount(), 0);
    EXPECT_EQ(smHasPatches(200), 0);
    EXPECT_EQ(smTextNames(), 0);
    EXPECT_EQ(smSpriteCount(), 0);
    EXPECT_EQ(msCount(), 0);
    EXPECT_EQ(msIsSealed(), 1);
    EXPECT_EQ(nsPending(), 0);
}

TEST_F(StageModInstall, NewStagesAreSealedBeforeTheDocumentsAndARefusedOneIsNotInstalled) {
    newStage("cave", 2);
    newStage("hall", 1);
    const std::string d = dir.path + "/a/stages/s200";
    fs::create_directories(d);
    codec_test::writeFile(d + "/stage.json", "{\"format\": \"stage-patch-v1\", \"slots\": {\"add\": [{\"key\": \"to\", "
                                             "\"type\": \"exit\", \"stage\": \"a:cave\", "
                                             "\"area\": {\"x\": 1, \"y\": 2, \"w\": 3, \"h\": 4}}]}}");
    const std::string log = install({"a"});
    const MsStage* cave = msByKey("a:cave");
    ASSERT_TRUE(cave) << log;
    EXPECT_GT(cave->packFile, 0);
    EXPECT_GT(cave->layerFile, 0);
    EXPECT_EQ(msByKey("a:hall"), nullptr);  // refused: it keeps its mode, but nothing holds it
    EXPECT_EQ(msModeOfKey("a:cave"), 0x300);
    EXPECT_EQ(smPatchCount(), 2) << log;  // the cave's sections and the patch of 200
    EXPECT_EQ(smHasPatches(200), 1);
    const size_t refused = log.find(dir.path + "/a/stages/hall/stage.json rejected: the trigger layer names the slot 1");
    const size_t served = log.find("[stages] new stage a:cave: mode 0x300, 1 x 1 tiles, files ");
    EXPECT_NE(refused, std::string::npos) << log;
    EXPECT_NE(served, std::string::npos) << log;
    EXPECT_LT(refused, served) << log;
    EXPECT_EQ(log.find("new stage a:hall"), std::string::npos) << log;
    EXPECT_EQ(nsPending(), 0);
}

}  // namespace
