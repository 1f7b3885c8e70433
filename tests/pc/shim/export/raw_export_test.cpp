// The raw exporter over a fixture disc read through a test io: which disc
// files are raw and of what kind, the setting's words, the copies and their notes
// checked with python's json reader, and what a second run leaves alone.
#include "pc/raw_export.h"

#include "fixtures/child_deadline.h"
#include "fixtures/disc_builder.h"
#include "pc/manifest.h"
#include "pc/plog.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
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
    int cutAt = -1;   // the first sector past the end of an image cut short
    int stopAt = -1;  // a sector whose read asks the run to stop, as a shut-down would
    int readsAfterStop = -1;
    int killAt = -1;  // the read (counting from 1) at which the process is killed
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
    if (d->reads == d->killAt) kill(getpid(), SIGKILL);
    if (d->readsAfterStop >= 0) d->readsAfterStop++;
    if (lba == d->stopAt) {
        rawExportShutdown();
        d->readsAfterStop = 0;
    }
    if (lba == d->failAt || (d->cutAt >= 0 && lba >= d->cutAt)) return 0;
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

// A manifest that cannot be written (a folder by its name) is said once a
// run, however many kinds are copied, and counted as one failure; the
// copies are written all the same.
TEST_F(RawExportRun, AManifestThatCannotBeWrittenIsSaidOnce) {
    ASSERT_TRUE(std::filesystem::create_directories(raw("manifest.json")));
    for (int start = 0; start < 2; start++) {
        SCOPED_TRACE(start);
        std::string log;
        ASSERT_EQ(run("all", &log), 7) << log;
        size_t said = 0;
        for (size_t at = log.find("cannot write " + raw("manifest.json")); at != std::string::npos;
             at = log.find("cannot write " + raw("manifest.json"), at + 1))
            said++;
        EXPECT_EQ(said, 1u) << log;
        EXPECT_EQ(log.find("more files could not be written"), std::string::npos) << log;
        EXPECT_NE(log.find("Done: 7 kinds (0 up to date)"), std::string::npos) << log;
        RawExportStats st;
        rawExportTotals(&st);
        EXPECT_EQ(st.failed, 1);
        EXPECT_EQ(bytes(raw("pro/wstag123.pro")), discPattern(3000, 4));
    }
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

// An image cut short before its numbered files: a few of them are named, the
// rest counted in one line, and every one is counted as failed.
TEST_F(RawExportRun, AnImageCutShortSaysAFewFilesThenHowManyMore) {
    const DiscPlaced small = img.placed["AAA/PRO/WSTAG12X.PRO"];
    const uint32_t past = 100000;  // well past the image's last sector
    for (uint32_t f = 0; f < 40; f++)
        disc.files.push_back({"AAA/D1/F" + std::to_string(1000 + f) + ".BIN", DiscPlaced{past + f, small.size, 1}});
    disc.cutAt = (int)past;
    std::string log;
    ASSERT_EQ(run("all", &log), 7);
    RawExportStats st;
    rawExportTotals(&st);
    EXPECT_EQ(st.failed, 40);
    size_t said = 0;
    for (size_t at = log.find("[raw] cannot read "); at != std::string::npos; at = log.find("[raw] cannot read ", at + 1))
        said++;
    EXPECT_EQ(said, size_t(EXP_FAULTS_SHOWN)) << log;
    EXPECT_NE(log.find("[raw] cannot read AAA/D1/F1000.BIN from the disc\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[raw] ... and " + std::to_string(40 - EXP_FAULTS_SHOWN) +
                       " more files could not be read from the disc\n"),
              std::string::npos)
        << log;
}

// A data folder as the next run finds it: every file by its path and bytes.
using Tree = std::map<std::string, std::vector<uint8_t>>;

// Runs killed the way the program is killed (SIGKILL at a sector read, in a
// child process: no clean-up, no save), then started again; each restart
// must leave the tree a run never killed leaves from the same state, no part
// of a copy, and say "up to date" only of the kinds whose copies all are.
class RawExportKill : public RawExportRun {
  protected:
    void SetUp() override {
        RawExportRun::SetUp();
        // Three folders of the kind "other", as the disc's numbered files are.
        const char* const from[] = {"AAA/DAT/FIELD/STAGE/S233TMPK.BIN", "AAA/DAT/FIELD/STAGE/S234TMPK.BIN",
                                    "AAA/PRO/WSTAG12X.PRO"};
        for (int d = 1; d <= 3; d++)
            for (int f = 0; f < 3; f++)
                disc.files.push_back({"AAA/D" + std::to_string(d) + "/F" + std::to_string(d * 1000 + f) + ".BIN",
                                      img.placed[from[f]]});
    }

    void use(const std::string& folder) {
        const RawExportIo io = {testList, testRead, &disc};
        rawExportSetup(folder.c_str(), &io);
    }
    // The export over folder, in a child that is killed at its killAt-th
    // sector read: whether it was.
    bool killedRun(const std::string& folder, int killAt) {
        use(folder);
        fflush(stderr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stderr)) _exit(1);
            disc.reads = 0;
            disc.killAt = killAt;
            rawExportRun("all");
            _exit(0);
        }
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The export over folder, never killed: its "Done: ... (... up to date)", its reads in *reads.
    std::string fullRun(const std::string& folder, int* reads = nullptr) {
        use(folder);
        const int before = disc.reads;
        std::string log;
        EXPECT_EQ(run("all", &log), 7) << log;
        if (reads) *reads = disc.reads - before;
        const size_t at = log.find("Done: "), end = log.find(" in ", at);
        return at == std::string::npos ? log : log.substr(at, end - at);
    }
    static void copyTree(const std::string& from, const std::string& to) {
        std::filesystem::remove_all(to);
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
    }
    // The files a killed run left half made.
    static std::vector<std::string> leftovers(const Tree& t) {
        std::vector<std::string> out;
        for (const auto& [rel, bytes] : t)
            if (rel.size() > 5 && (rel.compare(rel.size() - 5, 5, ".part") == 0 || rel.compare(rel.size() - 4, 4, ".tmp") == 0))
                out.push_back(rel);
        return out;
    }
    static std::string kinds(int upToDate) { return "Done: 7 kinds (" + std::to_string(upToDate) + " up to date)"; }
};

// A finished export with its stage overlay and the folder d2 removed (two
// kinds to copy again) and three copies edited by the player: a run killed
// at any read, or killed twice, and started again leaves the tree and the
// notes of a run from that state never killed, the edits kept and the disc's
// copies beside them. Only a kind finished before the kill is up to date.
TEST_F(RawExportKill, ARestartAfterAKilledRewriteFinishesIt) {
    ASSERT_EQ(fullRun(data), kinds(0));
    ASSERT_GT(std::filesystem::remove_all(raw("d2")), 0u);
    ASSERT_EQ(remove(raw("pro/wstag123.pro").c_str()), 0);
    for (const char* edited : {"d1/f1001.bin", "d3/f3002.bin", "dat/field/stage/s233tmpk.bin"})
        ASSERT_TRUE(discWriteFile(raw(edited), {'e', 'd', 'i', 't'}));
    const std::string state = tmp + "/state", clean = tmp + "/clean", killed = tmp + "/killed";
    copyTree(data, state);
    copyTree(state, clean);
    int reads = 0;
    ASSERT_EQ(fullRun(clean, &reads), kinds(5));
    const Tree want = discTreeFiles(clean);
    // The two edited copies of a kind copied again get the disc's beside them.
    for (const char* rel : {"raw/d1/f1001.bin.new", "raw/d3/f3002.bin.new", "raw/d2/f2000.bin", "raw/pro/wstag123.pro"})
        EXPECT_EQ(want.count(rel), 1u) << rel;
    EXPECT_EQ(want.count("raw/dat/field/stage/s233tmpk.bin.new"), 0u);
    // The stage overlay's copy takes the first two reads; every read after is
    // the kind "other"'s.
    const int overlayReads = 2;
    ASSERT_GT(reads, overlayReads + 9);

    // A kill at a read leaves the part being copied; without it the tree is
    // that of a kill between two copies, before the part was opened.
    struct Kill {
        int first, second;  // the reads the run and its first restart are killed at (-1: not killed)
        bool partGone;      // (killed once)
    };
    std::vector<Kill> kills;
    for (int at = 1; at <= reads; at++)
        for (bool gone : {false, true}) kills.push_back({at, -1, gone});
    for (const Kill k : {Kill{1, 1, false}, Kill{2, 5, false}, Kill{overlayReads + 4, 1, false},
                         Kill{reads - 1, 2, false}, Kill{reads, reads - 4, false}})
        kills.push_back(k);
    for (const Kill& k : kills) {
        SCOPED_TRACE("killed at read " + std::to_string(k.first) + ", then at " + std::to_string(k.second) +
                     (k.partGone ? ", its part removed" : ""));
        copyTree(state, killed);
        ASSERT_TRUE(killedRun(killed, k.first));
        if (k.second > 0) {
            ASSERT_TRUE(killedRun(killed, k.second));
        }
        if (k.partGone) {
            const std::vector<std::string> parts = leftovers(discTreeFiles(killed));
            ASSERT_EQ(parts.size(), 1u);
            ASSERT_EQ(remove((killed + "/" + parts[0]).c_str()), 0);
        }
        // A run killed past the overlay's copy finished its kind.
        EXPECT_EQ(fullRun(killed), kinds(k.first > overlayReads || k.second > overlayReads ? 6 : 5));
        const Tree got = discTreeFiles(killed);
        EXPECT_EQ(leftovers(got), std::vector<std::string>{});
        EXPECT_EQ(got.size(), want.size());
        for (const auto& [rel, bytes] : want) {
            const auto it = got.find(rel);
            EXPECT_TRUE(it != got.end() && it->second == bytes) << rel;
        }
    }
}

// A first start killed at any read starts again into the tree of a first
// start never killed; the kinds it copied whole are up to date.
TEST_F(RawExportKill, ARestartAfterAKilledFirstExportFinishesIt) {
    const std::string clean = tmp + "/clean", killed = tmp + "/killed";
    int reads = 0;
    ASSERT_EQ(fullRun(clean, &reads), kinds(0));
    const Tree want = discTreeFiles(clean);
    // The last read of each kind, in the order they are copied: stage-map
    // (3 and 1 sectors), sprite-sheet, text-unused, stage-overlay (2),
    // mode-overlay, filler and other (16).
    const int kindEnds[] = {4, 5, 6, 8, 9, 10, 26};
    ASSERT_EQ(reads, 26);
    for (int at = 1; at <= reads; at++) {
        SCOPED_TRACE("killed at read " + std::to_string(at));
        std::filesystem::remove_all(killed);
        ASSERT_TRUE(killedRun(killed, at));
        const int done = (int)std::count_if(std::begin(kindEnds), std::end(kindEnds), [&](int end) { return end < at; });
        EXPECT_EQ(fullRun(killed), kinds(done));
        const Tree got = discTreeFiles(killed);
        EXPECT_EQ(leftovers(got), std::vector<std::string>{});
        EXPECT_TRUE(got == want);
    }
}

// What a kill leaves between a copy's last byte and its move into place (a
// whole part beside the copy, or a part of a copy that is gone), and a part
// cut short: the kind is copied again and no part is left, even where the
// manifest says the kind is done, as a run killed before this program
// learned to take its mark back left it. A link or a pipe by a part's name
// is removed, never written through or waited on.
TEST_F(RawExportKill, APartLeftBesideACopyIsFinished) {
    const std::string done = tmp + "/done", outside = tmp + "/outside.bin";
    ASSERT_EQ(fullRun(data), kinds(0));
    copyTree(data, done);
    const Tree want = discTreeFiles(done);
    ASSERT_TRUE(discWriteFile(outside, {'k', 'e', 'e', 'p'}));
    enum { FILE_PART, LINK_PART, PIPE_PART };
    const struct {
        const char* what;
        int form;
        size_t partBytes;
        bool copyGone;
    } cases[] = {
        {"a whole part beside its copy", FILE_PART, 5000, false},
        {"a part cut short beside its copy", FILE_PART, 100, false},
        {"an empty part", FILE_PART, 0, false},
        {"a whole part of a copy that is gone", FILE_PART, 5000, true},
        {"a link to a file outside", LINK_PART, 0, false},
        {"a pipe", PIPE_PART, 0, true},
    };
    const std::string part = raw("d2/f2000.bin.part");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        copyTree(done, data);
        std::vector<uint8_t> content = discPattern(5000, 1);
        content.resize(c.partBytes);
        const bool made = c.form == FILE_PART   ? discWriteFile(part, content)
                          : c.form == LINK_PART ? symlink(outside.c_str(), part.c_str()) == 0
                                                : mkfifo(part.c_str(), 0644) == 0;
        ASSERT_TRUE(made);
        if (c.copyGone) {
            ASSERT_EQ(remove(raw("d2/f2000.bin").c_str()), 0);
        }
        EXPECT_EQ(withinDeadline([&] { return fullRun(data); }, 60), kinds(6));
        EXPECT_TRUE(discTreeFiles(data) == want);
        EXPECT_EQ(bytes(outside), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    }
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
