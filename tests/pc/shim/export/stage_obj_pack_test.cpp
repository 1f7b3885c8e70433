// The stage-object packer's start: the stamp that spares hashing the data
// folder's pieces, edited pieces flagging their stage at every start, mod
// pieces flagging regardless, the hook taking only flagged stages, and the
// validation lines for a mod's stage folders; and a flagged stage loaded
// from a disc through the image layer with its edited piece.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/shim/codec_tools.h"
#include "fixtures/images_fixture.h"
#include "fixtures/mods_fixture.h"
#include "fixtures/stage/stage_objects.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/menu_pack.h"
#include "pc/mods.h"
#include "pc/pfs.h"
#include "pc/png_write.h"

namespace {

using codec_test::readFile;
using codec_test::TempDir;
using codec_test::writeFile;

class StageObjPack : public ::testing::Test {
  protected:
    TempDir root;
    std::string data, mods, log;
    StageObjPackStats st{};
    ImgFixDisc disc;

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
        imgOverridesReset();
        if (disc.fd >= 0) imgFixCloseDisc(&disc);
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

// A piece that cannot be read (here a pipe by a piece's name, which is
// never waited on) may be an edit: it is named, and no stamp says that no
// piece is edited, so each start looks at the pieces again until it can
// read them all.
TEST_F(StageObjPack, APieceThatCannotBeReadLeavesNoStamp) {
    ASSERT_EQ(mkfifo(piece("s300/objects/f001p00.png").c_str(), 0600), 0);
    for (int i = 0; i < 2; i++) {
        start();
        EXPECT_EQ(st.edited, 0);
        EXPECT_EQ(log, "[stage objects] cannot read " + piece("s300/objects/f001p00.png") +
                           ": whether it was edited is looked at again at the next start\n");
        EXPECT_EQ(stamp(), "");
    }
    ASSERT_EQ(unlink(piece("s300/objects/f001p00.png").c_str()), 0);
    start();
    EXPECT_EQ(log, "");
    EXPECT_EQ(stamp().size(), 16u);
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
              "[stage objects] stages/s202/objects ignored: no stage data (stages/s202/stage.json) names the entry of "
              "the stage's TMPK file that is the sprite sheet\n");
    writeFile(data + "/stages/s202/stage.json", std::string("{\"sheetEntry\": 13238277}"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(h->begin("AAA/DAT/FIELD/STAGE/S202MASK.BIN", tmpk, sizeof tmpk, tmpk, sizeof tmpk), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[stage objects] stages/s202/objects ignored: entry 5 of the stage's TMPK file is not a sprite sheet\n");
}

TEST_F(StageObjPack, ModPiecesFlagRegardlessAndValidationNamesStrayFolders) {
    const std::string a = modsFixtureAdd(mods, "a");
    tdMakeDirs((a + "/stages/s202/objects").c_str());
    tdMakeDirs((a + "/stages/s999/objects").c_str());
    tdMakeDirs((a + "/stages/extras").c_str());
    tdMakeDirs((a + "/stages/s0300/objects").c_str());  // no stage folder: three numerals
    writeFile(a + "/stages/s0300/objects/f000p00.png", std::string("png"));
    tdMakeDirs((a + "/stages/s202/notes").c_str());
    writeFile(a + "/stages/s202/objects/f000p00.png", std::string("png of s202/objects/f000p00.png"));
    writeFile(a + "/stages/s202/stage.json", std::string("{}"));
    // The disc has neither the objects nor the tiles of stage 203, and only
    // the tiles of stage 204: the patch applies whatever the disc holds.
    tdMakeDirs((a + "/stages/s203/Objects").c_str());
    tdMakeDirs((a + "/stages/s203/tiles").c_str());
    writeFile(a + "/stages/s203/stage.json", std::string("{}"));
    tdMakeDirs((a + "/stages/s204/objects").c_str());
    tdMakeDirs((a + "/stages/s204/TILES").c_str());
    writeFile(a + "/stages/s205/stage.json", std::string("{}"));
    ASSERT_EQ(modsFixtureInit(mods, {"a"}), 1);
    start();
    EXPECT_EQ(st.edited, 1);  // the same bytes as the export's, but from a mod
    testing::internal::CaptureStderr();
    stageObjPackValidate([](const char* p) { return strcmp(p, "AAA/DAT/FIELD/STAGE/S202MASK.BIN") == 0 ? 1 : 0; },
                         [](int stage) { return stage == 204 || stage == 202 ? 1 : 0; });
    const std::string v = testing::internal::GetCapturedStderr();
    const std::string objects = " ignored: the disc has no map objects of stage ";
    for (const std::string& line : {
             a + "/stages/s999/objects" + objects + "999 (AAA/DAT/FIELD/STAGE/S999MASK.BIN)\n",
             a + "/stages/s203/Objects" + objects + "203 (AAA/DAT/FIELD/STAGE/S203MASK.BIN)\n",
             a + "/stages/s203/tiles ignored: the disc has no map tiles of stage 203 (no S203 pack in "
                 "AAA/DAT/Z_STAGE)\n",
             a + "/stages/s204/objects" + objects + "204 (AAA/DAT/FIELD/STAGE/S204MASK.BIN)\n",
             a + "/stages/s202/notes ignored: only objects/, tiles/ and stage.json of a stage folder are read\n",
             // The disc has them, but no stage data names the sheet their
             // pieces go into: the game's own words for it.
             a + "/stages/s202/objects ignored: no stage data (stages/s202/stage.json) names the entry of the stage's "
                 "TMPK file that is the sprite sheet\n",
         })
        EXPECT_NE(v.find(line), std::string::npos) << line << v;
    EXPECT_EQ(std::count(v.begin(), v.end(), '\n'), 6) << v;
    EXPECT_EQ(v.find("the disc has no stage"), std::string::npos) << v;
    EXPECT_EQ(v.find("TILES"), std::string::npos) << v;
    EXPECT_EQ(v.find("s205"), std::string::npos) << v;
    EXPECT_EQ(v.find("extras"), std::string::npos) << v;
    EXPECT_EQ(v.find("s0300"), std::string::npos) << v;
    EXPECT_EQ(v.find("stage.json ignored"), std::string::npos) << v;
}

// Stage 202 on a disc: its MASK file, its TMPK archive with the sheet at entry
// 0 (the stage document's reference), and an edited 8-bit piece whose colour 1
// is red. The image layer serves the MASK file's CLUT image with that colour
// through the packer, and counts the stage as built.
TEST_F(StageObjPack, AFlaggedStageLoadsWithItsEditedPiece) {
    const std::vector<uint8_t> mask = stage_objects::maskFile();
    ASSERT_TRUE(imgFixOpenDisc(root.path, {discFile("AAA/DAT/FIELD/STAGE/S202MASK.BIN", mask),
                                           discFile("AAA/DAT/FIELD/STAGE/S202TMPK.BIN",
                                                    stage_objects::tmpkFile(stage_objects::sheetBlock()))},
                               &disc));
    writeFile(data + "/stages/s202/stage.json", std::string("{\"stage\": 202, \"sheetEntry\": 65536}"));
    std::vector<uint8_t> rgb(768), px = {0, 1, 1, 0};
    uint8_t alpha = 0;
    for (int i = 0; i < 256; i++) imgColor((uint16_t)(0x8000 | i), &rgb[3 * (size_t)i], &alpha);
    rgb[3] = 255, rgb[4] = 0, rgb[5] = 0;
    uint8_t* png = nullptr;
    size_t pngLen = 0;
    ASSERT_EQ(pngWriteIndexed(px.data(), 2, 2, 8, rgb.data(), 256, nullptr, 0, &png, &pngLen), 0);
    writeFile(data + "/stages/s202/objects/f001p01.png", std::vector<uint8_t>(png, png + pngLen));
    free(png);
    testing::internal::CaptureStderr();
    imgStart(&disc.disc, data.c_str());
    testing::internal::GetCapturedStderr();
    start();
    EXPECT_EQ(st.edited, 1);
    // The MASK file's second image, the one with the CLUT.
    struct Find {
        const uint8_t* base;
        std::vector<int32_t> offs;
    } f = {mask.data(), {}};
    imgWalk(mask.data(), mask.size(),
            [](void* ctx, const int*, int, const uint8_t* tim, size_t) {
                Find* f = static_cast<Find*>(ctx);
                f->offs.push_back((int32_t)(tim - f->base));
                return 0;
            },
            &f);
    ASSERT_EQ(f.offs.size(), 2u);
    const int32_t lba = (int32_t)pfsFindPath("AAA/DAT/FIELD/STAGE/S202MASK.BIN")->lba;
    testing::internal::CaptureStderr();
    int32_t len = 0;
    const uint8_t* tim = imgOverrideTim(lba, f.offs[1], &len);
    const std::string loadLog = testing::internal::GetCapturedStderr();
    ASSERT_NE(tim, nullptr) << loadLog;
    ASSERT_GE(len, 24);
    EXPECT_EQ(tim[22] | tim[23] << 8, 0x801F);  // colour 1: red, the disc's bit 15 kept
    EXPECT_EQ(tim[20] | tim[21] << 8, 0x8000);  // colour 0 as on the disc
    EXPECT_EQ(imgFileOverridden(lba), 1);
    stageObjPackTotals(&st);
    EXPECT_EQ(st.built, 1);
}

}  // namespace
