// The partner export: keys and folder names from the disc's texts, the
// training files composed into pictures, and whole runs over a synthetic
// disc checked with pngcheck, python's json and Pillow.
#include "fixtures/disc_builder.h"
#include "fixtures/export_disc.h"
#include "fixtures/partner_fixture.h"
#include "engine/content.h"
#include "pc/ext_tables.h"
#include "pc/images.h"
#include "pc/manifest.h"
#include "pc/partner_export.h"
#include "qzk_test_paths.h"

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

TEST(PartnerNames, SlugTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Dr. Foo_Bar 2", "dr-foo-bar-2"},
        {"Caf\xc3\xa9 Ol\xc3\xa9", "caf-ol"},
        {"\xc3\x89lan", "lan"},
        {"...!?", ""},
        {"  Tamblin  ", "tamblin"},
        {"A very long partner name of sixty characters for the limit!",
         "a-very-long-partner-name-of-sixty-characters-for"},
        {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstu vwxyz", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstu"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(peSlug(c.in, out, sizeof out), c.out[0] ? 1 : 0) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
        EXPECT_LE(strlen(out), 48u);
    }
    char small[5];
    EXPECT_EQ(peSlug("ab cd ef", small, sizeof small), 1);
    EXPECT_STREQ(small, "ab-c");
}

TEST(PartnerNames, KeysAndTrainingFoldersFromTheTexts) {
    const PeBytes names = peFixLangFile(peFixPartnerNames()), train = peFixLangFile(peFixTrainingNames());
    char keys[8][PE_NAME_CAP];
    peNamesFromText(names.data(), names.size(), keys);
    EXPECT_STREQ(keys[0], "dr-foo-bar-2");
    EXPECT_STREQ(keys[1], "caf-ol");
    EXPECT_STREQ(keys[2], "");
    EXPECT_STREQ(keys[3], "tamblin");
    EXPECT_STREQ(keys[4], peFixLongKey());  // a name of 60 characters
    EXPECT_EQ(strlen(keys[4]), (size_t)PE_KEY_MAX);
    char folders[12][PE_NAME_CAP];
    peTrainFolders(train.data(), train.size(), folders);
    const char* want[12] = {"punch",   "kick",      "kick-2", "jump-rope", "sprint", "punch-2",
                            "balance", "punch-2-3", "lift",   "dodge",     "focus",  "endure"};
    for (int i = 0; i < 12; i++) EXPECT_STREQ(folders[i], want[i]) << i;
    // Without a text every training still gets a folder.
    peTrainFolders(nullptr, 0, folders);
    EXPECT_STREQ(folders[0], "training-1");
    EXPECT_STREQ(folders[11], "training-12");
    EXPECT_EQ(peTrainNameEntry(5), 29);
    EXPECT_EQ(peTrainNameEntry(12), -1);
    EXPECT_STREQ(peTrainFile(5), "TRANIN10");
    EXPECT_EQ(peTrainFile(-1), nullptr);
}

TEST(PartnerNames, FieldFileNamesAreCheckedBeforeUse) {
    const char* good[8] = {"PA_0", "PA_1", "PA_2", "PA_3", "PA_4", "PA_5", "PA_6", "PA_7"};
    const char* bad[8] = {"pa_0", "../X", "ABCDEFGHI", "A\"B", "", "P 1", "PA_6", "PA_7"};
    sprSetPartnerFiles(good);
    EXPECT_STREQ(peLayout(0)->fieldFile, "PA_0");
    sprSetPartnerFiles(bad);
    for (int p = 0; p < 6; p++) EXPECT_STREQ(peLayout(p)->fieldFile, "") << p;
    EXPECT_STREQ(peLayout(6)->fieldFile, "PA_6");
    EXPECT_EQ(peLayout(8), nullptr);
    sprSetPartnerFiles(nullptr);
    int entry = -1;
    EXPECT_EQ(peScreenOfPages("AAA/DAT/TRAINING/STTRNGTM.BIN", &entry), 4);
    EXPECT_EQ(entry, 3);
    EXPECT_EQ(peScreenOfPages("AAA/DAT/TRAINING/STTRNGCS.BIN", &entry), -1);
}

TEST(TrainingFile, SetsOpenAndSpritesCompose) {
    const PeBytes f = peFixTrainFile();
    PeTrain t;
    EXPECT_EQ(peTrainOpen(&t, f.data(), 39), 0);
    ASSERT_EQ(peTrainOpen(&t, f.data(), f.size()), 9);
    EXPECT_EQ(t.set[0].sprites, 6);
    EXPECT_EQ(t.set[0].anim[2], 0u);  // an offset past the end is absent
    EXPECT_EQ(t.set[7].buf[1], nullptr);  // an image offset past the end leaves the image missing
    PeTrainFrame fr;
    // Two overlapping opaque parts of two palette rows: later over earlier.
    ASSERT_EQ(peTrainFrame(&t, 0, 0, &fr), 1);
    ASSERT_NE(fr.pic.px, nullptr);
    EXPECT_EQ(fr.pic.w, 16);
    EXPECT_EQ(fr.pic.h, 10);
    EXPECT_EQ(fr.ox, 10);
    EXPECT_EQ(fr.oy, 5);
    EXPECT_EQ(fr.nSlots, 2);
    EXPECT_EQ(fr.pic.depth, 8);
    const ImgTim& im = t.set[0].tim[0];
    auto texel = [&](int x, int y) { return (im.img[2 * (y * im.iw + x / 4) + (x % 4) / 2] >> (4 * (x % 2))) & 15; };
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 16; x++) {
            int want = 0;
            const int t1 = texel(x, y);
            if (y < 8 && t1) want = t1;  // part 1: u 0, v 0 at (10, 5), palette row 1 (colour 0 only is clear)
            const int px = x + 10 - 14, py = y + 5 - 7;
            if (px >= 0 && px < 8 && py >= 0 && py < 8 && texel(4 + px, 2 + py)) want = 16 + texel(4 + px, 2 + py);
            EXPECT_EQ(fr.pic.px[y * 16 + x], want) << x << "," << y;
        }
    peTrainFrameFree(&fr);
    struct Case {
        int set, sprite, pic, missing, shared, semi, slots, base, depth;
    } cases[] = {
        {0, 1, 1, 0, 2, 1, 3, 0, 8},  // effect images 0 and 1 through numbers 2 and 3
        {7, 1, 1, 1, 2, 1, 2, 0, 8},  // its own image 1 is missing
        {0, 2, 0, 0, 0, 0, 0, 0, 0},  // zero-size parts only
        {0, 3, 1, 1, 0, 0, 16, 0, 8},  // a 17th palette is missing
        {0, 4, 1, 0, 0, 0, 1, 1, 8},  // a visible colour 0 shifts every index
        {0, 5, 1, 0, 0, 1, 2, 0, 8},  // one row, two blend modes: two slots
        {8, 0, 1, 0, 0, 1, 2, 0, 8},  // the effect set draws its own images as 2 and 3
    };
    for (const Case& c : cases) {
        ASSERT_EQ(peTrainFrame(&t, c.set, c.sprite, &fr), 1);
        EXPECT_EQ(fr.pic.px != nullptr, c.pic != 0) << c.set << "/" << c.sprite;
        EXPECT_EQ(fr.missing, c.missing) << c.set << "/" << c.sprite;
        EXPECT_EQ(fr.shared, c.shared) << c.set << "/" << c.sprite;
        EXPECT_EQ(fr.semi, c.semi) << c.set << "/" << c.sprite;
        EXPECT_EQ(fr.nSlots, c.slots) << c.set << "/" << c.sprite;
        EXPECT_EQ(fr.base, c.base) << c.set << "/" << c.sprite;
        if (c.pic) {
            EXPECT_EQ(fr.pic.depth, c.depth) << c.set << "/" << c.sprite;
        }
        peTrainFrameFree(&fr);
    }
    ASSERT_EQ(peTrainFrame(&t, 0, 5, &fr), 1);
    EXPECT_EQ(fr.slotBlend[0], 1);
    EXPECT_EQ(fr.slotBlend[1], 3);
    peTrainFrameFree(&fr);
    EXPECT_EQ(peTrainFrame(&t, 0, 6, &fr), 0);
    EXPECT_EQ(peTrainFrame(&t, 9, 0, &fr), 0);
    peTrainClose(&t);
}

// ---- Whole runs over a synthetic disc ----

class PartnerExport : public ::testing::Test {
  protected:
    std::string dir, data;
    // Partner 3's first form, row 3 of the creature table, is creature 57:
    // the export names it by that id, as a mod's partner.json reads it.
    VaskrelData savedForm = *pcVaskrelRef(3);
    void SetUp() override {
        pcVaskrelRef(3)->id = 57;
        dir = discTempDir("partner_export");
        data = dir + "/data";
        sprSetPartnerFiles(peFixPartnerFiles());
        expDiscOverride("00112233aabbccdd");
        peFixSetupExport(data, peFixDiscFiles());
    }
    void TearDown() override {
        *pcVaskrelRef(3) = savedForm;
        partnerExportSetup(nullptr, nullptr);
        sprSetPartnerFiles(nullptr);
        expDiscOverride(nullptr);
        discRemoveTree(dir);
    }
    int run(const char* spec, std::string* log) {
        testing::internal::CaptureStderr();
        const int r = partnerExportRun(spec);
        *log = testing::internal::GetCapturedStderr();
        return r;
    }
};

std::string expectedTamblinJson() {
    std::string t =
        "{\n \"format\": \"partners-partner-v1\",\n \"name\": \"tamblin\",\n \"base\": 3,\n \"title\": {\"eng\": \"Tamblin\"},\n"
        " \"disc\": { \"id\": \"qzk:partner/3\", \"files\": [\"DAT/FIELD/SPRT/PA_3.BIN\", \"DAT/MCARD/STMCRDCS.BIN\", "
        "\"DAT/MCARD/STMCRDTM.BIN\"] },\n"
        " \"firstForm\": \"qzk:vaskrel/57\",\n"
        " \"portrait\": { \"file\": \"portrait.png\", \"cell\": [32, 32], \"cells\": 4, \"animation\": [0, 1, 2, 3, 2, "
        "1], \"offsets\": [[0, 6], [1, 8], [2, 10], [3, 12]], \"sheetFrames\": [3, 4, 5, 6], \"screens\": "
        "[\"stplnmet\", \"stvkname\", \"stgvklab\", \"ststatus\", \"stgtrain\", \"stfgtrep\", \"stgmcard\"] },\n"
        " \"icon\": { \"file\": \"icon.png\", \"size\": [44, 28], \"sheetFrame\": 41 },\n"
        " \"field\": { \"directory\": \"field\", \"format\": \"sprite-v1\", \"character\": \"PA_3\" },\n \"training\": [";
    const char* f[12] = {"punch",   "kick",      "kick-2", "jump-rope", "sprint", "punch-2",
                         "balance", "punch-2-3", "lift",   "dodge",     "focus",  "endure"};
    for (int k = 0; k < 12; k++)
        t += std::string(k ? "," : "") + "\n  { \"name\": \"" + f[k] + "\", \"directory\": \"training/" + f[k] +
             "\", \"set\": 3, \"rows\": [" + std::to_string(k + 1) + ", " + std::to_string(k + 13) + "] }";
    t +=
        "\n ],\n \"notes\": \"Everything 2D the game draws of this partner, each file once. portrait.png: the cells of "
        "the menus' portrait animation side by side (the animation shows them in the order of animation and back); "
        "offsets are where each cell sits in its frame, as the game places it. icon.png: the memory card icon. field: "
        "the follower sprite of the field (sprite-v1). training: the gym's training scene, one folder per training "
        "(named like the training; rows are the training numbers of the gym that use it: the second one is its Super "
        "variant); the effects every partner shares are in menus/gym/effects/. The first form is a Vaskrel of its own "
        "(model and techs) and is named here, not copied. Information only: regenerated from the disc.\"\n}\n";
    return t;
}

TEST_F(PartnerExport, AllWritesTheBundlesAndASecondStartFindsThemCurrent) {
    std::string log;
    ASSERT_EQ(run("all", &log), 8) << log;
    EXPECT_NE(log.find("cannot read the English name of partner 2; its folder is partner-2"), std::string::npos) << log;
    EXPECT_NE(log.find("the portraits of stgvklab could not be read"), std::string::npos) << log;
    EXPECT_NE(log.find("frame 5 of ststatus differs from the first screen's"), std::string::npos) << log;
    EXPECT_NE(log.find("training parts could not be drawn"), std::string::npos) << log;
    EXPECT_NE(log.find("Done: 8 partners in " + data + "/partners"), std::string::npos) << log;
    EXPECT_NE(log.find(", 0 failed,"), std::string::npos) << log;
    EXPECT_NE(log.find("2 screen mismatches"), std::string::npos) << log;
    PartnerExportStats st;
    partnerExportTotals(&st);
    EXPECT_EQ(st.failed, 0);
    EXPECT_EQ(st.mismatches, 2);
    const std::string p = data + "/partners/";
    std::vector<uint8_t> json;
    ASSERT_TRUE(discReadFile(p + "tamblin/partner.json", &json));
    EXPECT_EQ(std::string(json.begin(), json.end()), expectedTamblinJson());
    EXPECT_EQ(log.find("refused to write"), std::string::npos) << log;
    // The longest key with the longest training folder: a path of 81
    // characters, written and recorded like any other.
    const std::string longest = std::string(peFixLongKey()) + "/training/punch-2-3/training.json";
    EXPECT_EQ(longest.size(), 81u);
    for (const std::string& f : std::vector<std::string>{"dr-foo-bar-2/portrait.png", "caf-ol/icon.png", "partner-2/partner.json",
                                std::string(peFixLongKey()) + "/field/sprite.json", longest,
                                "quill/training/punch-2-3/training.json", "tamblin/training/punch/000.png",
                                "manifest.json"})
        EXPECT_TRUE(access((p + f).c_str(), F_OK) == 0) << f;
    TdManifest man{};
    ASSERT_EQ(expManRead("test", (p + "manifest.json").c_str(), &man), 1);
    EXPECT_NE(tdManifestFind(&man, longest.c_str()), nullptr);
    EXPECT_STREQ(tdKvFind(&man.exporter, "partners"), "3");  // the unit, marked after a clean run of all
    tdManifestFree(&man);
    EXPECT_TRUE(access((data + "/menus/gym/effects/kick/training.json").c_str(), F_OK) == 0);
    EXPECT_TRUE(access((data + "/menus/manifest.json").c_str(), F_OK) == 0);

    // Outside checks: every PNG, the JSON texts, the pictures' shapes and a
    // training frame composed from the training file by python.
    const std::string train = dir + "/tranin.bin";
    ASSERT_TRUE(discWriteFile(train, peFixTrainFile()));
    std::string out;
    EXPECT_TRUE(discRun({"/bin/sh", "-c", "find '" + data + "' -name '*.png' -print0 | xargs -0 pngcheck -q"}, &out))
        << out;
    EXPECT_TRUE(discRun({"/usr/bin/python3", QZK_SOURCE_DIR "/tests/pc/shim/partner_export_check.py", data, train},
                        &out))
        << out;

    // The second start writes nothing; a deleted file brings the export back.
    const int reads = peFixDiscReads();
    ASSERT_EQ(run("all", &log), 0) << log;
    partnerExportTotals(&st);
    EXPECT_EQ(st.skipped, 1);
    EXPECT_EQ(st.written, 0);
    EXPECT_LE(peFixDiscReads() - reads, 2);  // the two name texts, nothing of the art
    ASSERT_EQ(unlink((p + "vex/icon.png").c_str()), 0);
    ASSERT_EQ(run("all", &log), 8) << log;
    partnerExportTotals(&st);
    EXPECT_EQ(st.skipped, 0);
    EXPECT_EQ(st.written, 1);
    EXPECT_TRUE(access((p + "vex/icon.png").c_str(), F_OK) == 0);
}

TEST_F(PartnerExport, OnePartnerAndTheSharedEffects) {
    std::string log;
    ASSERT_EQ(run(" Tamblin, nobody", &log), 1) << log;
    EXPECT_NE(log.find("export_partners: \"nobody\" is not a partner"), std::string::npos) << log;
    EXPECT_TRUE(access((data + "/partners/tamblin/partner.json").c_str(), F_OK) == 0);
    EXPECT_FALSE(access((data + "/partners/vex").c_str(), F_OK) == 0);
    EXPECT_TRUE(access((data + "/menus/gym/effects/endure/000.png").c_str(), F_OK) == 0);
    // Not a run of all: the unit stays unmarked and the next start exports again.
    ASSERT_EQ(run("tamblin", &log), 1) << log;
    EXPECT_EQ(run("nobody", &log), -1);
}

TEST_F(PartnerExport, NonEuSheetsWriteNothing) {
    peFixSetupExport(data, peFixDiscFiles(-1, 0));
    std::string log;
    EXPECT_EQ(run("all", &log), -1);
    EXPECT_NE(log.find("export_partners: the portrait sheets of the disc are not the EU ones; nothing written"),
              std::string::npos)
        << log;
    EXPECT_FALSE(access(data.c_str(), F_OK) == 0);
}

// A disc whose reads fail from some read on (an image cut short under the
// export), from its first read to its last. Each fault is said as what it
// is, a few files by name, never as sheets of another edition; an export the
// disc failed before its first file (at the name texts or the portrait
// sheets) writes nothing and says so, one failed later counts its failures;
// none is recorded as done, and the next export over the whole disc is done
// whole and recorded.
TEST_F(PartnerExport, ADiscThatFailsUnderTheExportIsNeverRecordedAsExported) {
    std::string log;
    ASSERT_EQ(run("all", &log), 8) << log;
    const int reads = peFixDiscReads();
    int before = 0, during = 0;
    for (const int failFrom : {1, 2, 4, reads / 4, reads / 2, 3 * reads / 4, reads}) {
        SCOPED_TRACE("reads fail from read " + std::to_string(failFrom) + " of " + std::to_string(reads));
        discRemoveTree(data);
        peFixSetupExport(data, peFixDiscFiles());
        peFixFailFromRead(failFrom);
        const int r = run("all", &log);
        EXPECT_NE(log.find("[partners] cannot read AAA/"), std::string::npos) << log;
        EXPECT_EQ(log.find("not the EU ones"), std::string::npos) << log;
        PartnerExportStats st;
        partnerExportTotals(&st);
        if (log.find("[partners] export_partners: the disc could not give every file the partners need; nothing "
                     "written\n") != std::string::npos) {
            before++;
            EXPECT_EQ(r, -1) << log;
            EXPECT_FALSE(access(data.c_str(), F_OK) == 0);
        } else {
            during++;
            EXPECT_EQ(r, 8) << log;
            EXPECT_GT(st.failed, 0) << log;
        }
        TdManifest man{};
        expManRead("test", (data + "/partners/manifest.json").c_str(), &man);
        EXPECT_EQ(tdKvFind(&man.exporter, "partners"), nullptr);
        tdManifestFree(&man);

        peFixFailFromRead(0);
        ASSERT_EQ(run("all", &log), 8) << log;
        partnerExportTotals(&st);
        EXPECT_EQ(st.failed, 0) << log;
        ASSERT_EQ(expManRead("test", (data + "/partners/manifest.json").c_str(), &man), 1);
        EXPECT_STREQ(tdKvFind(&man.exporter, "partners"), "3");
        tdManifestFree(&man);
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(during, 0);
}

TEST_F(PartnerExport, EditedFilesAreKeptAndTheNewVersionGoesBeside) {
    std::string log;
    ASSERT_EQ(run("all", &log), 8) << log;
    const std::string icon = data + "/partners/vex/icon.png";
    ASSERT_TRUE(discWriteFile(icon, {1, 2, 3}));
    // An edited file alone keeps the unit current; a missing one runs it again.
    ASSERT_EQ(run("all", &log), 0) << log;
    ASSERT_EQ(unlink((data + "/partners/vex/portrait.png").c_str()), 0);
    ASSERT_EQ(run("all", &log), 8) << log;
    PartnerExportStats st;
    partnerExportTotals(&st);
    EXPECT_EQ(st.newFiles, 1);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(discReadFile(icon, &kept));
    EXPECT_EQ(kept, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(access((icon + ".new").c_str(), F_OK) == 0);
}

// A finished export with a partner's portrait removed (the partners are
// written again) and its partner.json edited by the player: a run killed at
// its last disc read, after the portrait and before the documents, is
// finished by the next start, which leaves the tree of a run from that state
// never killed (the disc's document beside the edited one) and does not call
// the partners up to date.
TEST_F(PartnerExport, ARestartAfterAKilledRewriteFinishesIt) {
    std::string log;
    const int before = peFixDiscReads();
    ASSERT_EQ(run("all", &log), 8) << log;
    const int reads = peFixDiscReads() - before;
    const std::string b = dir + "/b";
    ASSERT_EQ(unlink((data + "/partners/vex/portrait.png").c_str()), 0);
    ASSERT_TRUE(discWriteFile(data + "/partners/vex/partner.json", {'{', '}'}));
    std::filesystem::copy(data, b, std::filesystem::copy_options::recursive);

    peFixSetupExport(b, peFixDiscFiles());
    ASSERT_EQ(run("all", &log), 8) << log;
    ASSERT_EQ(access((b + "/partners/vex/partner.json.new").c_str(), F_OK), 0);

    peFixSetupExport(data, peFixDiscFiles());
    ASSERT_EQ(exportKilledRun([&] {
        peFixKillAtRead(reads);
        partnerExportRun("all");
    }), SIGKILL);
    ASSERT_EQ(access((data + "/partners/vex/portrait.png").c_str(), F_OK), 0);  // written before the kill

    peFixSetupExport(data, peFixDiscFiles());
    EXPECT_EQ(run("all", &log), 8) << log;
    PartnerExportStats st;
    partnerExportTotals(&st);
    EXPECT_EQ(st.skipped, 0);
    EXPECT_EQ(st.newFiles, 1);
    EXPECT_EQ(exportTreeDiff(data, b), std::vector<std::string>{});
    EXPECT_EQ(run("all", &log), 0) << log;
    partnerExportTotals(&st);
    EXPECT_EQ(st.skipped, 1);
}

}  // namespace
