// Stage objects cut into pieces: the reasons a stage has none, a good
// stage's objects.json, the sheet reference read from a stage document the
// user may edit (absurd values refused), and the run's spec and skip.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "pc/shim/codec_tools.h"
#include "fixtures/export_disc.h"
#include "fixtures/images_fixture.h"
#include "fixtures/stage/stage_objects.h"
#include "pc/manifest.h"
#include "pc/menu_export.h"

namespace {

using codec_test::readFile;
using codec_test::TempDir;
using codec_test::writeFile;

using stage_objects::maskFile;
using stage_objects::sheetBlock;
using stage_objects::tmpkFile;

// Engine file n is stage n's TMPK file, for n of 200 to 299.
int fileName(void*, int32_t file, char* path, int cap) {
    if (file < 200 || file > 299) return 0;
    snprintf(path, (size_t)cap, "AAA/DAT/FIELD/STAGE/S%03dTMPK.BIN", file);
    return 1;
}

std::string stageDoc(const std::string& value) { return "{\n  \"stage\": 1,\n  \"sheetEntry\": " + value + ",\n}\n"; }

TEST(StageObjects, SheetReferenceIsReadWithItsChecks) {
    struct Case {
        const char* text;
        int rc;
        int32_t ref;
    } cases[] = {
        {"\"sheetEntry\": 13238272", 0, 13238272},
        {"\"sheetEntry\":-5", 0, -5},
        {"\"sheetEntry\":    0", 0, 0},
        {"\"sheetEntry\": 99999999999", -1, 0},        // past 32 bits
        {"\"sheetEntry\": 1234567890123456789", -1, 0},  // past 15 characters
        {"\"sheetEntry\": -", -1, 0},
        {"\"sheetEntry\": \"7\"", -1, 0},
        {"\"sheet\": 4", -1, 0},
    };
    for (const Case& c : cases) {
        int32_t ref = 0;
        EXPECT_EQ(stageObjSheetRef(c.text, strlen(c.text), &ref), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(ref, c.ref) << c.text;
        }
    }
    const ImgBytes tmpk = tmpkFile(sheetBlock());
    size_t len = 0;
    for (int entry : {1, 2, 65535, -1}) {
        EXPECT_EQ(stageObjSheetFile(tmpk.data(), tmpk.size(), entry, &len), nullptr) << entry;
        EXPECT_EQ(len, 0u);
    }
    uint8_t* sheet = stageObjSheetFile(tmpk.data(), tmpk.size(), 0, &len);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(imgSheetFrameCount(sheet, len), 1);
    free(sheet);
    EXPECT_EQ(stageObjSheetFile(tmpk.data(), 6, 0, &len), nullptr);  // cut short
    EXPECT_EQ(stageObjNumber("AAA/DAT/FIELD/STAGE/S202MASK.BIN"), 202);
    EXPECT_EQ(stageObjNumber("AAA/DAT/FIELD/STAGE/S20XMASK.BIN"), -1);
    EXPECT_EQ(stageObjNumber("AAA/DAT/FIELD/STAGE/S202DEMO.BIN"), -1);
}

class StageObjRun : public ::testing::Test {
  protected:
    TempDir dir;
    ExportDisc disc;
    std::string log;

    void SetUp() override {
        const std::string stages = dir.path + "/stages";
        auto stage = [&](int n, bool mask, const ImgBytes& tmpk, const char* doc) {
            char name[64];
            if (mask) {
                snprintf(name, sizeof name, "AAA/DAT/FIELD/STAGE/S%03dMASK.BIN", n);
                disc.add(name, maskFile());
            }
            snprintf(name, sizeof name, "AAA/DAT/FIELD/STAGE/S%03dTMPK.BIN", n);
            disc.add(name, tmpk);
            if (!doc) return;
            snprintf(name, sizeof name, "/s%03d", n);
            ASSERT_EQ(tdMakeDirs((stages + name).c_str()), 0);
            writeFile(stages + name + "/stage.json", stageDoc(doc));
        };
        stage(202, true, tmpkFile(sheetBlock()), "13238272");  // file 202, entry 0
        stage(203, true, tmpkFile(sheetBlock()), "0");
        stage(204, false, tmpkFile(sheetBlock()), "13238272");
        stage(205, true, tmpkFile(sheetBlock()), nullptr);
        stage(206, true, tmpkFile(sheetBlock()), "13500417");  // file 206, entry 1: no sheet
        stage(207, true, tmpkFile(sheetBlock(false)), "13565952");
        stage(208, true, tmpkFile(sheetBlock()), "2147483647");  // file 32767
        disc.add("AAA/DAT/FIELD/STAGE/S209MASK.BIN", maskFile());  // its TMPK file is not on the disc
        ASSERT_EQ(tdMakeDirs((stages + "/s209").c_str()), 0);
        writeFile(stages + "/s209/stage.json", stageDoc("13697024"));
        const StageObjIo io = {disc.io(), fileName};
        stageObjExportSetup(dir.path.c_str(), &io);
    }
    void TearDown() override { stageObjExportSetup(nullptr, nullptr); }
    int go(const char* spec) {
        testing::internal::CaptureStderr();
        const int r = stageObjExportRun(spec);
        log += testing::internal::GetCapturedStderr();
        return r;
    }
    std::string objects(int n) {
        char rel[48];
        snprintf(rel, sizeof rel, "/stages/s%03d/objects/objects.json", n);
        const auto b = readFile(dir.path + rel);
        return std::string(b.begin(), b.end());
    }
};

TEST_F(StageObjRun, ReasonsAndAGoodStage) {
    EXPECT_EQ(go("all"), 8);
    StageObjStats t;
    stageObjExportTotals(&t);
    EXPECT_EQ(t.stages, 1);
    EXPECT_EQ(t.noObjects, 7);
    EXPECT_EQ(t.pieces, 2);
    EXPECT_EQ(t.failed, 0);
    const std::string good = objects(202);
    const std::string want =
        "{\n \"format\": \"stages-objects-v1\",\n \"name\": \"s202\",\n \"disc\": {\"files\": "
        "[\"DAT/FIELD/STAGE/S202MASK.BIN\", \"DAT/FIELD/STAGE/S202TMPK.BIN\"], \"sheetEntry\": 0},\n \"pages\": "
        "[[64, 16], [2, 2]],\n \"pieces\": [\n  {\"file\": \"f001p00.png\", \"page\": 0, \"u\": 0, \"v\": 0, \"w\": "
        "4, \"h\": 2, \"mode\": \"4bit\", \"clut\": {\"x\": 0, \"row\": 0, \"page\": 0}, \"frames\": [{\"frame\": 1, "
        "\"slot\": 0, \"at\": [0, 0], \"blend\": \"none\"}]},\n  {\"file\": \"f001p01.png\", \"page\": 1, \"u\": "
        "128, \"v\": 0, \"w\": 2, \"h\": 2, \"mode\": \"8bit\", \"clut\": {\"x\": 0, \"row\": 256, \"page\": 0}, "
        "\"frames\": [{\"frame\": 1, \"slot\": 1, \"at\": [2, 3], \"blend\": \"none\"}]}\n ],\n \"notes\": \"";
    EXPECT_EQ(good.substr(0, want.size()), want);
    EXPECT_NE(good.find("regenerated from the disc.\"\n}\n"), std::string::npos);
    // A piece's colours are the stage's palette, which its neighbours share.
    EXPECT_NE(good.find("keep its size. Its palette is the stage's, shared by the pieces with the same clut: a colour "
                        "changed in one piece changes in all of them, so to recolour one piece alone draw it with "
                        "other entries of the palette. A piece is replaced"),
              std::string::npos)
        << good;
    struct Case {
        int stage;
        const char* why;
        bool pages;
    } cases[] = {
        {203, "the stage sets no sprite sheet (sheetEntry 0)", false},
        {204, "the stage has no MASK file on the disc", false},
        {205, "no stage data file (stages/s<nnn>/stage.json) says which entry of the TMPK file is the sprite sheet",
         false},
        {206, "the entry of the TMPK file that should hold the sprite sheet is absent or is not one", true},
        {207, "the sprite sheet has parts but no frames, so nothing is drawn from it", true},
        {208, "the sheet's file number is not in the disc's file table", false},
        {209, "the sheet's file is not on the disc", false},
    };
    for (const Case& c : cases) {
        const std::string doc = objects(c.stage);
        EXPECT_NE(doc.find(" \"unexported\": \"" + std::string(c.why) + "\",\n"), std::string::npos) << doc;
        EXPECT_NE(doc.find(c.pages ? " \"pages\": [[64, 16], [2, 2]],\n \"pieces\": []," : " \"pages\": [],\n "
                                                                                            "\"pieces\": [],"),
                  std::string::npos)
            << doc;
        EXPECT_NE(log.find("stage " + std::to_string(c.stage) + " has no objects: " + c.why + "\n"),
                  std::string::npos)
            << log;
    }
    EXPECT_NE(log.find("Done: 1 stages in " + dir.path + "/stages with 2 pieces (0 with pixels past their pages), 0 "
                       "pieces listed without a PNG, 7 stages without objects, 10 written, 0 kept, 0 new beside "
                       "edited, 0 failed, "),
              std::string::npos)
        << log;
    EXPECT_EQ(go("all"), 0);
    stageObjExportTotals(&t);
    EXPECT_EQ(t.skipped, 1);
}

// The disc failing from stage 202's first read (its MASK file) or from its
// TMPK file's: each stage whose files the disc no longer gives is named by
// the file (a few a run), counted failed and not said uncuttable; nothing is
// marked, and the next run over the whole disc exports them.
TEST_F(StageObjRun, StagesTheDiscFailsToGiveAreNamedAndExportedAgain) {
    const int maskSectors = (int)((maskFile().size() + 2047) / 2048);
    const struct {
        int failFrom;
        const char* unread;
    } cases[] = {{1, "AAA/DAT/FIELD/STAGE/S202MASK.BIN"}, {maskSectors + 1, "AAA/DAT/FIELD/STAGE/S202TMPK.BIN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unread);
        for (int n : {202, 206, 207}) std::filesystem::remove_all(dir.path + "/stages/s" + std::to_string(n) + "/objects");
        std::filesystem::remove(dir.path + "/stages/manifest.json");
        log.clear();
        disc.reads = 0;
        disc.failFrom = c.failFrom;
        EXPECT_EQ(go("all"), 5);
        EXPECT_EQ(log.find(std::string("[stage objects] cannot read ") + c.unread + " from the disc\n"),
                  log.find("[stage objects] cannot read "))
            << log;
        EXPECT_NE(log.find("[stage objects] cannot read "), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot cut"), std::string::npos) << log;
        StageObjStats t;
        stageObjExportTotals(&t);
        EXPECT_EQ(t.failed, 3);
        disc.failFrom = 0;
        EXPECT_EQ(go("all"), 8);
        stageObjExportTotals(&t);
        EXPECT_EQ(t.failed, 0);
        EXPECT_EQ(t.stages, 1);
        EXPECT_EQ(go("all"), 0);
    }
}

// A pipe or a folder at the shared manifest: the first stage's write fault
// is said once and the rest of the run is given up in one line, not a line
// per stage; nothing is marked, and with a file there again the next run
// cuts every stage.
TEST_F(StageObjRun, AManifestThatCannotBeWrittenIsSaidOnceForTheRun) {
    const std::string man = dir.path + "/stages/manifest.json";
    const struct {
        const char* what;
        bool fifo;
    } cases[] = {{"Is a named pipe", true}, {"Is a directory", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(man);
        ASSERT_EQ(c.fifo ? mkfifo(man.c_str(), 0600) : mkdir(man.c_str(), 0700), 0);
        log.clear();
        EXPECT_EQ(go("all"), 0);
        size_t said = 0;
        for (size_t at = log.find(man); at != std::string::npos; at = log.find(man, at + 1)) said++;
        EXPECT_EQ(said, 2u) << log;  // the fault, and the stages it leaves
        EXPECT_NE(log.find(c.what), std::string::npos) << log;
        EXPECT_NE(log.find("[stage objects] the objects of the 7 stage(s) after stage 202 are not cut: " + man +
                           " cannot be written\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("cannot cut"), std::string::npos) << log;
        EXPECT_EQ(log.find("has no objects"), std::string::npos) << log;
        StageObjStats t;
        stageObjExportTotals(&t);
        EXPECT_EQ(t.failed, 8);
        EXPECT_EQ(t.stages + t.noObjects, 0);
    }
    std::filesystem::remove_all(man);
    log.clear();
    EXPECT_EQ(go("all"), 8) << log;
    EXPECT_EQ(go("all"), 0);
    StageObjStats t;
    stageObjExportTotals(&t);
    EXPECT_EQ(t.skipped, 1);
}

TEST_F(StageObjRun, SelectionWordsAndTheSharedManifest) {
    // Another exporter's entry in the shared manifest survives.
    ExpManifest em;
    expManOpen(&em, "test", (dir.path + "/stages/manifest.json").c_str(), "stages");
    expManMark(&em, "stage-tiles/s202", 3);
    ASSERT_EQ(expManSave(&em, 0), 0);
    expManFree(&em);
    // Numbers are decimal with any leading zeros; one past 32 bits does not wrap round to a stage.
    EXPECT_EQ(go("s202,202, s0202, 0202, s2020, s4294967498"), 1);
    for (const char* word : {"s2020", "s4294967498"})
        EXPECT_NE(log.find("export_stage_objects: \"" + std::string(word) +
                           "\" is not a stage of the disc (use all, or names like s202 separated by commas)\n"),
                  std::string::npos)
            << log;
    EXPECT_EQ(log.find("0202\" is not"), std::string::npos) << log;
    expManOpen(&em, "test", (dir.path + "/stages/manifest.json").c_str(), "stages");
    EXPECT_TRUE(expManIsCurrent(&em, "stage-tiles/s202", 3));
    EXPECT_FALSE(expManIsCurrent(&em, "stage-objects", 1));  // not all were wanted
    expManFree(&em);
    EXPECT_EQ(go("s999"), -1);
}

// A finished export with the good stage's objects removed (the stages are
// cut again) and a later stage's edited by the player: a run killed at its
// last disc read, before the edited stage, is finished by the next start,
// which leaves the tree of a run from that state never killed (the disc's
// document beside the edited one) and does not call the objects up to date.
TEST_F(StageObjRun, ARestartAfterAKilledRewriteFinishesIt) {
    const int before = disc.reads;
    ASSERT_EQ(go("all"), 8);
    const int reads = disc.reads - before;
    ASSERT_GT(reads, 0);
    const std::string a = dir.path + "/a", b = dir.path + "/b";
    std::filesystem::create_directories(a);
    std::filesystem::rename(dir.path + "/stages", a + "/stages");
    ASSERT_EQ(remove((a + "/stages/s202/objects/objects.json").c_str()), 0);
    writeFile(a + "/stages/s209/objects/objects.json", std::string("edited"));
    std::filesystem::copy(a, b, std::filesystem::copy_options::recursive);

    StageObjIo io = {disc.io(), fileName};
    stageObjExportSetup(b.c_str(), &io);
    ASSERT_EQ(go("all"), 8) << log;
    ASSERT_TRUE(std::filesystem::exists(b + "/stages/s209/objects/objects.json.new"));

    stageObjExportSetup(a.c_str(), &io);
    ASSERT_EQ(exportKilledRun([&] {
        disc.killAt = disc.reads + reads;  // stage 207's sheet, the last stage read
        stageObjExportRun("all");
    }), SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(a + "/stages/s202/objects/objects.json"));  // written before the kill

    log.clear();
    EXPECT_EQ(go("all"), 8) << log;
    StageObjStats t;
    stageObjExportTotals(&t);
    EXPECT_EQ(t.skipped, 0);
    EXPECT_EQ(t.newFiles, 1);
    EXPECT_EQ(exportTreeDiff(a, b), std::vector<std::string>{});
    EXPECT_EQ(go("all"), 0);
    stageObjExportTotals(&t);
    EXPECT_EQ(t.skipped, 1);
}

}  // namespace
