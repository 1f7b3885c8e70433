// The raw exporter over a fixture disc read through a test io: which disc
// files are raw and of what kind, the setting's words, the copies and their notes
// checked with python's json reader, and what a second run leaves alone.
#include "pc/raw_export.h"

#include "fixtures/disc_builder.h"
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(RawExport, KindsFollowTheFirstRuleThatApplies) {
    const struct {
        const char* path;
        const char* kind;  // null: not a raw file
    } cases[] = {
        {"AAA/DAT/FIELD/STAGE/S233TMPK.BIN", "stage-map"},
        {"AAA/DAT/FIELD/STAGE/SSUBDEMO.BIN", "stage-demo"},
        {"AAA/DAT/FIELD/STAGE/SUB/XTMPK.BIN", "other"},
        {"AAA/DAT/FIELD/STAGE/S233OTHR.BIN", "other"},
        {"AAA/DAT/FIGHT/EFFECT/E001.BIN", "battle-effect"},
        {"AAA/DAT/FIGHT/EFFECT/SUB/E001.BIN", "battle-effect"},
        {"AAA/DAT/FIGHT/PGFGTC00.BIN", "battle-common"},
        {"AAA/DAT/FIGHT/MODEL/M001.BIN", nullptr},
        {"AAA/DAT/FIGHT/X/Y.BIN", "other"},
        {"AAA/DAT/TRAINING/TRANIN01.BIN", "training-data"},
        {"AAA/DAT/TRAINING/TRAINCS.BIN", "sprite-sheet"},
        {"AAA/DAT/SCREEN/TITLECS.BIN", "sprite-sheet"},
        {"AAA/DAT/SCREEN/SUB/TITLECS.BIN", "other"},
        {"AAA/DAT/COUNTRY/OPTCS.BIN", "sprite-sheet"},
        {"AAA/DAT/COUNTRY/JPN/ITMNAM.BIN", "text-unused"},
        {"AAA/DAT/COUNTRY/USA/ITMNAM.BIN", "text-unused"},
        {"AAA/DAT/COUNTRY/ENG/ITMNAM.BIN", nullptr},
        {"AAA/DAT/COUNTRY/SPN/ITMNAM.BIN", nullptr},
        {"AAA/DAT/COUNTRY/XXX/ITMNAM.BIN", "other"},
        {"AAA/DAT/CARD/CARD_NPC.BIN", "card-opponents"},
        {"AAA/DAT/CARD/CARDPACK.BIN", "card-pack"},
        {"AAA/DAT/CARD/CARDPAK0.BIN", nullptr},
        {"AAA/DAT/CARD/CARDDATA.BIN", nullptr},
        {"AAA/DAT/FIELD/FIELDCOM.BIN", nullptr},
        {"AAA/PRO/WSTAG123.PRO", "stage-overlay"},
        {"AAA/PRO/WSTAG12X.PRO", "mode-overlay"},
        {"AAA/PRO/WSTAG1234.PRO", "mode-overlay"},
        {"AAA/PRO/SMDLDATA.PRO", "mode-overlay"},
        {"AAA/DAT/NONE____.BIN", "filler"},
        {"AAA/STR/MOVIEOPN.STR", nullptr},
        {"AAA/DAT/SOUND/BGM001.VH", nullptr},
        {"AAA/DAT/Z_STAGE/S233.BIN", nullptr},
        {"AAA/XYZ.BIN", "other"},
        {"SYSTEM.CNF", nullptr},
        {"aaa/pro/wstag123.pro", nullptr},
    };
    int count = 0;
    const RawKind* kinds = rawKinds(&count);
    ASSERT_EQ(count, 13);
    for (const auto& c : cases) {
        const int k = rawKindOf(c.path);
        if (!c.kind) {
            EXPECT_EQ(k, -1) << c.path;
            continue;
        }
        ASSERT_GE(k, 0) << c.path;
        EXPECT_STREQ(kinds[k].id, c.kind) << c.path;
    }
    EXPECT_EQ(rawKindOf(nullptr), -1);
}

TEST(RawExport, RelativePathsAreLowerCaseAndBounded) {
    char out[72];
    EXPECT_EQ(rawRelPath("AAA/DAT/FIELD/STAGE/S233TMPK.BIN", out, sizeof out), 1);
    EXPECT_STREQ(out, "dat/field/stage/s233tmpk.bin");
    EXPECT_EQ(rawRelPath("AAA/X", out, sizeof out), 1);
    EXPECT_STREQ(out, "x");
    EXPECT_EQ(rawRelPath("AAA/", out, sizeof out), 0);
    EXPECT_EQ(rawRelPath("BBB/X.BIN", out, sizeof out), 0);
    const std::string longest = "AAA/" + std::string(71, 'A');  // 75 characters
    EXPECT_EQ(rawRelPath(longest.c_str(), out, sizeof out), 1);
    EXPECT_EQ(strlen(out), 71u);
    EXPECT_EQ(rawRelPath(longest.c_str(), out, 71), 0);
    char big[100];
    EXPECT_EQ(rawRelPath((longest + "A").c_str(), big, sizeof big), 0);
    EXPECT_EQ(rawRelPath("AAA/ABC", out, 3), 0);
}

// A disc image read the way the program reads it: the files as placed, raw
// sectors from the image file.
struct TestDisc {
    std::vector<std::pair<std::string, DiscPlaced>> files;
    std::string bin;
    int reads = 0;
    int failAt = -1;  // a sector whose read fails
    int stopAt = -1;  // a sector whose read asks the run to stop, as a shut-down would
    int readsAfterStop = -1;
};

int testList(void* ud, int i, char* path, int cap, int32_t* lba, int32_t* size) {
    TestDisc* d = (TestDisc*)ud;
    if (i < 0 || i >= (int)d->files.size()) return 0;
    snprintf(path, (size_t)cap, "%s", d->files[(size_t)i].first.c_str());
    *lba = (int32_t)d->files[(size_t)i].second.lba;
    *size = (int32_t)d->files[(size_t)i].second.size;
    return 1;
}

int testRead(void* ud, int32_t lba, uint8_t frame[2352]) {
    TestDisc* d = (TestDisc*)ud;
    d->reads++;
    if (d->readsAfterStop >= 0) d->readsAfterStop++;
    if (lba == d->stopAt) {
        rawExportShutdown();
        d->readsAfterStop = 0;
    }
    if (lba == d->failAt) return 0;
    FILE* f = fopen(d->bin.c_str(), "rb");
    if (!f) return 0;
    const bool ok = fseek(f, (long)lba * 2352, SEEK_SET) == 0 && fread(frame, 1, 2352, f) == 2352;
    fclose(f);
    return ok ? 1 : 0;
}

class RawExportRun : public ::testing::Test {
  protected:
    std::string tmp, data;
    TestDisc disc;
    DiscImage img;

    void SetUp() override {
        tmp = discTempDir("raw_export");
        data = tmp + "/data";
        DiscSpec spec;
        spec.files = {
            discFile("AAA/DAT/FIELD/STAGE/S233TMPK.BIN", discPattern(5000, 1)),
            discFile("AAA/DAT/FIELD/STAGE/S234TMPK.BIN", discPattern(2048, 2)),
            discFile("AAA/DAT/FIELD/STAGE/SUB/XTMPK.BIN", discPattern(10, 3)),
            discFile("AAA/PRO/WSTAG123.PRO", discPattern(3000, 4)),
            discFile("AAA/PRO/WSTAG12X.PRO", discPattern(100, 5)),
            discFile("AAA/DAT/COUNTRY/JPN/ITMNAM.BIN", discPattern(700, 6)),
            discFile("AAA/DAT/COUNTRY/ENG/ITMNAM.BIN", discPattern(700, 7)),
            discFile("AAA/DAT/NONE____.BIN", std::vector<uint8_t>(2048, 0)),
            discFile("AAA/DAT/SCREEN/TITLECS.BIN", discPattern(64, 8)),
            discFile("AAA/STR/MOVIEOPN.STR", discPattern(4096, 9)),
        };
        std::string err;
        ASSERT_TRUE(discBuild(spec, tmp + "/disc", &img, &err)) << err;
        disc.bin = img.bin;
        for (const DiscEntry& e : spec.files) disc.files.push_back({e.path, img.placed[e.path]});
        const RawExportIo io = {testList, testRead, &disc};
        rawExportSetup(data.c_str(), &io);
    }
    void TearDown() override {
        rawExportSetup(nullptr, nullptr);
        discRemoveTree(tmp);
    }

    int run(const char* spec, std::string* log = nullptr) {
        testing::internal::CaptureStderr();
        const int r = rawExportRun(spec);
        const std::string err = testing::internal::GetCapturedStderr();
        if (log) *log = err;
        return r;
    }
    std::string raw(const std::string& rel) { return data + "/raw/" + rel; }
    std::vector<uint8_t> bytes(const std::string& path) {
        std::vector<uint8_t> b;
        discReadFile(path, &b);
        return b;
    }
};

TEST_F(RawExportRun, SpecWordsChooseKinds) {
    const struct {
        const char* spec;
        int result;
        bool stageMap;  // a stage-map copy exists afterwards
        const char* log;
    } cases[] = {
        {"ALL", -1, false, "export_raw: \"ALL\" is not a kind (use all, off or kinds like stage-map separated by "
                           "commas)\n"},
        {"allx", -1, false, "\"allx\" is not a kind"},
        {" \t ", -1, false, nullptr},
        {"", -1, false, nullptr},
        {"filler", 1, false, "Done: 1 kinds"},
        {"nonsense, STAGE-MAP", 1, true, "\"nonsense\" is not a kind"},
        {"all,", 7, true, "Done: 7 kinds"},
        {"\tall stage-map", 7, true, "Done: 7 kinds (7 up to date)"},
        {"stage-demo", -1, true, "export_raw: nothing of that kind is on this disc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string log;
        EXPECT_EQ(run(c.spec, &log), c.result) << log;
        EXPECT_EQ(exists(raw("dat/field/stage/s233tmpk.bin")), c.stageMap);
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        if (c.result < 0) {
            EXPECT_EQ(log.find("Done"), std::string::npos) << log;
        }
    }
    EXPECT_EQ(rawExportRun(nullptr), -1);
}

TEST_F(RawExportRun, CopiesAreExactAndTheNotesList) {
    std::string log;
    ASSERT_EQ(run("all", &log), 7) << log;
    RawExportStats st;
    rawExportTotals(&st);
    EXPECT_EQ(st.kinds, 7);
    EXPECT_EQ(st.skipped, 0);
    EXPECT_EQ(st.files, 8);
    EXPECT_EQ(st.written, 10);  // eight copies, the readme and raw.json
    EXPECT_EQ(st.failed, 0);
    for (const auto& f : disc.files) {
        char rel[72];
        if (rawKindOf(f.first.c_str()) < 0) {
            ASSERT_EQ(rawRelPath(f.first.c_str(), rel, sizeof rel), 1);
            EXPECT_FALSE(exists(raw(rel))) << rel;
            continue;
        }
        ASSERT_EQ(rawRelPath(f.first.c_str(), rel, sizeof rel), 1);
        std::vector<uint8_t> want;
        ASSERT_TRUE(discReadFile(raw(rel), &want)) << rel;
        EXPECT_EQ(want.size(), f.second.size) << rel;
    }
    EXPECT_EQ(bytes(raw("dat/field/stage/s233tmpk.bin")), discPattern(5000, 1));
    // python's json reads the notes: kinds in table order with counts, every file with its kind.
    const std::string py =
        "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "print(d['schema'], d['exporter'], list(d.keys())); "
        "print(' '.join('%s:%d:%d:%s' % (k['id'], k['files'], k['bytes'], k['works']) for k in d['kinds'])); "
        "print(' '.join(list(k.keys())==['id','files','bytes','pattern','know','usedBy','replace','works'] and 'ok' "
        "or 'bad' for k in d['kinds'])); "
        "print(' '.join('%s=%d=%s' % (f['path'], f['size'], f['kind']) for f in d['files']))\" '" +
        raw("raw.json") + "'";
    std::string out;
    ASSERT_TRUE(discRun({"/bin/sh", "-c", py}, &out)) << out;
    EXPECT_EQ(out,
              "raw-v1 1 ['schema', 'exporter', 'kinds', 'files']\n"
              "stage-map:2:7048:yes sprite-sheet:1:64:unverified text-unused:1:700:no stage-overlay:1:3000:no "
              "mode-overlay:1:100:no filler:1:2048:no other:1:10:unverified\n"
              "ok ok ok ok ok ok ok\n"
              "dat/field/stage/s233tmpk.bin=5000=stage-map dat/field/stage/s234tmpk.bin=2048=stage-map "
              "dat/field/stage/sub/xtmpk.bin=10=other pro/wstag123.pro=3000=stage-overlay "
              "pro/wstag12x.pro=100=mode-overlay dat/country/jpn/itmnam.bin=700=text-unused "
              "dat/none____.bin=2048=filler dat/screen/titlecs.bin=64=sprite-sheet\n");
    const std::string readme(reinterpret_cast<const char*>(bytes(raw("README.txt")).data()),
                             bytes(raw("README.txt")).size());
    EXPECT_EQ(readme.rfind("RAW COPIES OF DISC FILES\n========================\n\n", 0), 0u);
    EXPECT_NE(readme.find("\nstage-map          2 files      7048 bytes  dat/field/stage/s<nnn>tmpk.bin (one per "
                          "field stage)\n"),
              std::string::npos)
        << readme;
    EXPECT_EQ(readme.substr(readme.size() - 57), "\nThe game's own data is yours: do not share these files.\n");
}

TEST_F(RawExportRun, SecondRunsRewriteNothingAndKeepEdits) {
    ASSERT_EQ(run("all"), 7);
    struct stat before, after;
    ASSERT_EQ(stat(raw("pro/wstag123.pro").c_str(), &before), 0);
    const int reads = disc.reads;
    std::string log;
    ASSERT_EQ(run("all", &log), 7);
    EXPECT_NE(log.find("Done: 7 kinds (7 up to date)"), std::string::npos) << log;
    EXPECT_EQ(disc.reads, reads);
    ASSERT_EQ(stat(raw("pro/wstag123.pro").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);

    // An edited copy stays; a deleted one brings its whole kind back.
    ASSERT_TRUE(discWriteFile(raw("dat/field/stage/s233tmpk.bin"), {1, 2, 3}));
    ASSERT_EQ(remove(raw("dat/field/stage/s234tmpk.bin").c_str()), 0);
    ASSERT_EQ(run("all", &log), 7);
    EXPECT_NE(log.find("Done: 7 kinds (6 up to date)"), std::string::npos) << log;
    EXPECT_EQ(bytes(raw("dat/field/stage/s233tmpk.bin")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(bytes(raw("dat/field/stage/s233tmpk.bin.new")), discPattern(5000, 1));
    EXPECT_EQ(bytes(raw("dat/field/stage/s234tmpk.bin")), discPattern(2048, 2));
    RawExportStats st;
    rawExportTotals(&st);
    EXPECT_EQ(st.files, 2);
    EXPECT_EQ(st.newFiles, 1);
}

TEST_F(RawExportRun, AFailedReadLeavesItsKindForTheNextRun) {
    disc.failAt = (int)img.placed["AAA/PRO/WSTAG123.PRO"].lba + 1;
    std::string log;
    ASSERT_EQ(run("all", &log), 7);
    EXPECT_NE(log.find("cannot read AAA/PRO/WSTAG123.PRO from the disc\n"), std::string::npos) << log;
    RawExportStats st;
    rawExportTotals(&st);
    EXPECT_EQ(st.failed, 1);
    EXPECT_FALSE(exists(raw("pro/wstag123.pro")));
    disc.failAt = -1;
    ASSERT_EQ(run("all", &log), 7);
    EXPECT_NE(log.find("Done: 7 kinds (6 up to date)"), std::string::npos) << log;
    EXPECT_EQ(bytes(raw("pro/wstag123.pro")), discPattern(3000, 4));
}

// A run keeps at most 8192 files, in the order of the disc's index.
TEST_F(RawExportRun, TheListStopsAt8192Files) {
    const DiscPlaced filler = img.placed["AAA/DAT/NONE____.BIN"];
    const DiscPlaced small = img.placed["AAA/PRO/WSTAG12X.PRO"];
    disc.files.clear();
    for (int i = 0; i < 8192; i++) disc.files.push_back({"AAA/X/F" + std::to_string(i) + ".BIN", small});
    disc.files.push_back({"AAA/DAT/NONE____.BIN", filler});
    std::string log;
    EXPECT_EQ(run("filler", &log), -1) << log;  // the 8193rd file is past the cap
    std::rotate(disc.files.begin(), disc.files.end() - 1, disc.files.end());
    ASSERT_EQ(run("filler", &log), 1) << log;
    std::string out;
    ASSERT_TRUE(discRun({"/usr/bin/python3", "-c",
                         "import json,sys; f=json.load(open(sys.argv[1]))['files']; print(len(f), f[0]['kind'], "
                         "f[-1]['path'])",
                         raw("raw.json")},
                        &out));
    EXPECT_EQ(out, "8192 filler x/f8190.bin\n");
}

// A shut-down during a copy ends it before the next sector: the file has no
// copy and no part left, the run no notes and no "Done:" line; the kinds
// copied whole before stay done for the next start.
TEST_F(RawExportRun, AStopMidFileLeavesNoCopyAndTheNextRunFinishes) {
    disc.stopAt = (int)img.placed["AAA/PRO/WSTAG123.PRO"].lba;  // the first of its two sectors
    std::string log;
    EXPECT_EQ(run("all", &log), -1) << log;
    EXPECT_EQ(disc.readsAfterStop, 0);
    EXPECT_NE(log.find("[raw] stopped: 5 files looked at, 4 written\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Done:"), std::string::npos) << log;
    EXPECT_FALSE(exists(raw("pro/wstag123.pro")));
    EXPECT_FALSE(exists(raw("pro/wstag123.pro.part")));
    EXPECT_FALSE(exists(raw("pro/wstag12x.pro")));
    EXPECT_FALSE(exists(raw("raw.json")));
    EXPECT_EQ(bytes(raw("dat/field/stage/s233tmpk.bin")), discPattern(5000, 1));

    disc.stopAt = -1;
    ASSERT_EQ(run("all", &log), 7) << log;
    EXPECT_NE(log.find("Done: 7 kinds (3 up to date)"), std::string::npos) << log;
    EXPECT_EQ(bytes(raw("pro/wstag123.pro")), discPattern(3000, 4));
    EXPECT_TRUE(exists(raw("raw.json")));
}

// Disc names are outside input: a ".." part or a control byte is refused by
// the writer and counted, and nothing lands outside the folder.
TEST_F(RawExportRun, UnsafeDiscNamesAreRefusedAndCounted) {
    disc.files.push_back({"AAA/../../ESCAPE.BIN", img.placed["AAA/PRO/WSTAG12X.PRO"]});
    disc.files.push_back({"AAA/DAT/A\x01" "B.BIN", img.placed["AAA/PRO/WSTAG12X.PRO"]});
    disc.files.push_back({"AAA/DAT/EMPTY.BIN", DiscPlaced{img.placed["AAA/PRO/WSTAG12X.PRO"].lba, 0, 0}});
    std::string log;
    ASSERT_EQ(run("other", &log), 1) << log;
    RawExportStats st;
    rawExportTotals(&st);
    EXPECT_EQ(st.failed, 3) << log;
    EXPECT_NE(log.find("refused to write ../../escape.bin"), std::string::npos) << log;
    EXPECT_NE(log.find("cannot read AAA/DAT/EMPTY.BIN from the disc"), std::string::npos) << log;
    EXPECT_FALSE(exists(tmp + "/escape.bin"));
    EXPECT_FALSE(exists(data + "/escape.bin"));
}

}  // namespace
