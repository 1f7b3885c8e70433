// The stage-object packer's start: the stamp that spares hashing the data
// folder's pieces, edited pieces flagging their stage at every start, mod
// pieces flagging regardless, the hook taking only flagged stages, and the
// validation lines for a mod's stage folders.
#include <gtest/gtest.h>

#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/menu_pack.h"
#include "pc/mods.h"

namespace {

using codec_test::readFile;
using codec_test::TempDir;
using codec_test::writeFile;

class StageObjPack : public ::testing::Test {
  protected:
    TempDir root;
    std::string data, mods, log;
    StageObjPackStats st{};

    void SetUp() override {
        data = root.path + "/data";
        mods = root.path + "/mods";
        assetSetData(data.c_str());
        // Stages 202 and 300 as the export left them, recorded in the manifest.
        ExpManifest em;
        tdMakeDirs((data + "/stages").c_str());
        expManOpen(&em, "test", (data + "/stages/manifest.json").c_str(), "stages");
        for (const char* rel : {"s202/objects/f000p00.png", "s202/objects/f001p00.png", "s300/objects/f000p00.png"}) {
            const std::string body = std::string("png of ") + rel;
            tdMakeDirs((data + "/stages/" + rel).substr(0, (data + "/stages/" + rel).rfind('/')).c_str());
            writeFile(data + "/stages/" + rel, body);
            char hex[17];
            tdHashHex(tdHash(body.data(), body.size()), hex);
            expManSet(&em, rel, hex);
        }
        expManSave(&em, 0);
        expManFree(&em);
        menuPackStart();
    }
    void TearDown() override {
        stageObjPackReset();
        menuPackReset();
        modsFixtureReset();
        assetSetData(nullptr);
    }
    void start() {
        menuPackStart();  // forgets the manifests it read
        testing::internal::CaptureStderr();
        stageObjPackStart();
        log = testing::internal::GetCapturedStderr();
        stageObjPackTotals(&st);
    }
    std::string stamp() {
        const auto b = readFile(data + "/stages/objects.stamp");
        return std::string(b.begin(), b.end());
    }
    std::string piece(const char* rel) { return data + "/stages/" + rel; }
};

TEST_F(StageObjPack, TheStampSparesHashingUntilAPieceIsTouched) {
    start();
    EXPECT_EQ(st.edited, 0);
    EXPECT_EQ(log, "");
    const std::string first = stamp();
    ASSERT_EQ(first.size(), 16u);
    // Same size and time, other bytes: with the stamp unchanged nothing is read.
    struct stat was;
    ASSERT_EQ(stat(piece("s202/objects/f000p00.png").c_str(), &was), 0);
    std::string body = "png of s202/objects/f000p00.png";
    body[0] = 'P';
    writeFile(piece("s202/objects/f000p00.png"), body);
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, piece("s202/objects/f000p00.png").c_str(), times, 0), 0);
    start();
    EXPECT_EQ(st.edited, 0);
    EXPECT_EQ(stamp(), first);
    // Touching a piece without changing it: hashed once, a new stamp.
    body[0] = 'p';
    writeFile(piece("s202/objects/f000p00.png"), body);
    timespec later[2] = {was.st_atim, was.st_mtim};
    later[1].tv_sec += 5;
    ASSERT_EQ(utimensat(AT_FDCWD, piece("s202/objects/f000p00.png").c_str(), later, 0), 0);
    start();
    EXPECT_EQ(st.edited, 0);
    EXPECT_NE(stamp(), first);
}

TEST_F(StageObjPack, AnEditedPieceFlagsItsStageAtEveryStart) {
    start();
    const std::string clean = stamp();
    writeFile(piece("s202/objects/f001p00.png"), std::string("edited"));
    for (int i = 0; i < 2; i++) {
        start();
        EXPECT_EQ(st.edited, 1);
        EXPECT_EQ(log, "[stage objects] 1 stage(s) have edited pieces; the others are not looked at\n");
        EXPECT_EQ(stamp(), clean);  // not rewritten while an edit is there
    }
    // The hook takes the flagged stage only, and without a stage document says why.
    const ImgMenuHooks* h = imgGetStageHooks();
    ASSERT_NE(h->begin, nullptr);
    const uint8_t tmpk[8] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(h->begin("AAA/DAT/FIELD/STAGE/S300MASK.BIN", tmpk, sizeof tmpk, tmpk, sizeof tmpk), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(h->begin("AAA/DAT/FIELD/STAGE/S202MASK.BIN", tmpk, sizeof tmpk, tmpk, sizeof tmpk), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stage objects] s202: its pieces are ignored: no stage data (stages/s202/stage.json) names the entry of "
              "its TMPK file that is the sprite sheet\n");
    writeFile(data + "/stages/s202/stage.json", std::string("{\"sheetEntry\": 13238277}"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(h->begin("AAA/DAT/FIELD/STAGE/S202MASK.BIN", tmpk, sizeof tmpk, tmpk, sizeof tmpk), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stage objects] s202: its pieces are ignored: entry 5 of its TMPK file is not a sprite sheet\n");
}

TEST_F(StageObjPack, ModPiecesFlagRegardlessAndValidationNamesStrayFolders) {
    const std::string a = modsFixtureAdd(mods, "a");
    tdMakeDirs((a + "/stages/s202/objects").c_str());
    tdMakeDirs((a + "/stages/s999/objects").c_str());
    tdMakeDirs((a + "/stages/extras").c_str());
    tdMakeDirs((a + "/stages/s202/notes").c_str());
    writeFile(a + "/stages/s202/objects/f000p00.png", std::string("png of s202/objects/f000p00.png"));
    writeFile(a + "/stages/s202/stage.json", std::string("{}"));
    ASSERT_EQ(modsFixtureInit(mods, {"a"}), 1);
    start();
    EXPECT_EQ(st.edited, 1);  // the same bytes as the export's, but from a mod
    testing::internal::CaptureStderr();
    stageObjPackValidate([](const char* p) { return strcmp(p, "AAA/DAT/FIELD/STAGE/S202MASK.BIN") == 0 ? 1 : 0; });
    const std::string v = testing::internal::GetCapturedStderr();
    EXPECT_NE(v.find(a + "/stages/s999 ignored: the disc has no stage 999\n"), std::string::npos) << v;
    EXPECT_NE(v.find(a + "/stages/s202/notes ignored: only objects/, tiles/ and stage.json of a stage folder are read\n"),
              std::string::npos)
        << v;
    EXPECT_EQ(v.find("extras"), std::string::npos) << v;
    EXPECT_EQ(v.find("stage.json ignored"), std::string::npos) << v;
}

}  // namespace
