// Finding the game's tables on a disc: synthetic tables that hold every
// known row and property are found wherever they lie; near misses are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>

#include "engine/random.h"
#include "fixtures/disc_tables.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"

namespace {

// Large enough for the tables wherever these tests place them. The furthest start is the random
// table at 30001, whose 8192 bytes end at 38193.
const size_t kExeSize = 40000;

// Every row but the six the game's layout is known by becomes 0.
template <class Sectors, class Counts>
void keepTellingRows(Sectors& sectors, Counts& counts) {
    for (int f = 0; f < FILE_COUNT; f++) {
        // These six rows keep their values, so a search that looked at them alone would accept the
        // result. The rows set to 0 can only be caught by the checks on the other files.
        if (f == 0 || f == 460 || f == 463 || f == 1956 || f == 2380 || f == 2381) continue;
        sectors[f] = 0;
        counts[f] = 0;
    }
}

// Runs the table search against small discs built once for the suite. One has a boot file holding
// the three tables at 100, 20000 and 30001, the other has the same files with no tables. The
// reader, the mounted disc and the installed tables are global state, so each test opens its own
// disc and TearDown undoes it all.
class GameTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = discTempDir("tables");
        tables = synthTables(5);
        std::string err;
        ASSERT_TRUE(discBuild(synthTableDisc(tables, synthExe(tables, kExeSize, 100, 20000, 30001)), dir + "/a", &withTables, &err))
            << err;
        // An offset of -1 leaves that table out of the boot file, so a start that succeeds on this
        // disc must have got its tables from somewhere else.
        ASSERT_TRUE(discBuild(synthTableDisc(tables, synthExe(tables, kExeSize, -1, -1, -1)), dir + "/b", &without, &err)) << err;
    }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    // The tables a start installs are put back as they were: a file table
    // left behind would send later tests' file loads to a closed disc, and
    // the data report's lines would reach a later test's report.
    void SetUp() override {
        memcpy(savedSectors, FILE_SECTORS, sizeof savedSectors);
        memcpy(savedCounts, FILE_SECTOR_COUNTS, sizeof savedCounts);
        memcpy(savedRandom, RANDOM_TABLE, sizeof savedRandom);
    }
    void TearDown() override {
        // Runs even when an ASSERT ended the test early, so the next test does not start with a
        // disc still open.
        close();
        memcpy(FILE_SECTORS, savedSectors, sizeof savedSectors);
        memcpy(FILE_SECTOR_COUNTS, savedCounts, sizeof savedCounts);
        memcpy(RANDOM_TABLE, savedRandom, sizeof savedRandom);
        dataReportReset();
    }
    int32_t savedSectors[FILE_COUNT];
    uint16_t savedCounts[FILE_COUNT];
    uint16_t savedRandom[RANDOM_TABLE_SIZE];
    bool open(const DiscImage& img) {
        // The reader comes first because the file system is mounted on the disc it holds; close()
        // goes the other way round. If the mount fails the reader stays open until TearDown.
        return pcCdReaderOpen(img.bin.c_str()) == 0 && pfsDiscOpen(pcCdDisc()) == 0;
    }
    void close() {
        pfsShutdown();
        pcCdReaderClose();
    }
    static std::string dir;
    static SynthTables tables;
    static DiscImage withTables, without;
};
std::string GameTablesTest::dir;
SynthTables GameTablesTest::tables;
DiscImage GameTablesTest::withTables, GameTablesTest::without;

TEST_F(GameTablesTest, FoundAtAnyOffsetOfABuffer) {
    // The bytes searched come from memory, but a disc must be open all the same: first sectors are
    // held against the places where the disc's files begin.
    ASSERT_TRUE(open(without));
    // Each row gives the places of the first sectors, the counts and the random table. Odd places
    // show that no alignment is assumed, and the third row puts the first sectors after the other
    // two tables.
    const int64_t offsets[][3] = {{0, 9528, 14292}, {1, 10001, 20003}, {30001, 3, 9531}, {8, 30000, 21000}};
    for (auto& o : offsets) {
        std::vector<uint8_t> exe = synthExe(tables, kExeSize, o[0], o[1], o[2]);
        GameTables t{};
        unsigned found = 0;
        gameTablesScan(exe.data(), exe.size(), &t, &found);
        EXPECT_EQ(found, (unsigned)GT_ALL) << o[0] << " " << o[1] << " " << o[2];
        EXPECT_EQ(memcmp(t.sectors, tables.sectors.data(), sizeof t.sectors), 0);
        EXPECT_EQ(memcmp(t.counts, tables.counts.data(), sizeof t.counts), 0);
        EXPECT_EQ(memcmp(t.random, tables.random.data(), sizeof t.random), 0);
    }
}

// Each near miss is refused, and what the report says names the failing
// value or property: the nearest place of the table that holds it, or (for
// two halves of the file table that do not hold together) the check of both.
TEST_F(GameTablesTest, NearMissesAreRefused) {
    ASSERT_TRUE(open(without));
    // Lies outside the table numbers 0 (first sectors), 1 (counts) and 2 (random).
    enum { BOTH = -1 };
    struct Case {
        const char* what;
        std::function<void(SynthTables&)> spoil;
        // The exact set still found. The file table counts as one: spoiling either half loses both
        // and leaves GT_RANDOM.
        unsigned expect;
        int table;  // whose nearest place names the reason; BOTH: the halves together
        const char* reason;
    };
    // Most cases break one value of one table. Copying file 6's first sector to file 5 leaves a
    // sector where a file does begin, so only the check of both halves sees the overlap. 18089 is
    // one more than file 2380's 18088 sectors. A repeat is reported at its second place: entry 100
    // made equal to 101 names entry 101.
    const Case cases[] = {
        {"telling first sector", [](SynthTables& t) { t.sectors[460] = 693; }, GT_RANDOM, 0,
         "row 460 byte 0 is 693, not 692"},
        {"telling count", [](SynthTables& t) { t.counts[2381] = 21; }, GT_RANDOM, 1, "row 2381 byte 0 is 21, not 22"},
        {"shared first sector", [](SynthTables& t) { t.sectors[5] = t.sectors[6]; }, GT_RANDOM, BOTH,
         "files 5 and 6 overlap"},
        {"sector no file begins at", [](SynthTables& t) { t.sectors[7] = 2500; }, GT_RANDOM, 0,
         "file 7 begins at sector 2500, where no file of the disc begins"},
        {"overlapping files", [](SynthTables& t) { t.counts[8] = 40; }, GT_RANDOM, BOTH, "files 8 and "},
        {"count past the largest", [](SynthTables& t) { t.counts[9] = 18089; }, GT_RANDOM, 1,
         "file 9 has 18089 sectors"},
        {"a disc file at sector 0", [](SynthTables& t) { t.sectors[9] = 0; }, GT_RANDOM, 0, "file 9 has no first sector"},
        {"only the telling rows", [](SynthTables& t) { keepTellingRows(t.sectors, t.counts); }, GT_RANDOM, 1,
         "file 1 has 0 sectors"},
        {"random repeats a value", [](SynthTables& t) { t.random[100] = t.random[101]; }, GT_FILE_TABLE, 2,
         "random entry 101 ("},
        {"random head", [](SynthTables& t) { t.random[11] = 861; }, GT_FILE_TABLE, 2, "row 11 byte 0 is 861, not 860"},
        {"random out of range", [](SynthTables& t) { t.random[4095] = 4096; }, GT_FILE_TABLE, 2,
         "random entry 4095 (4096) repeats or is too large"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so one case's damage does not reach the next.
        SynthTables bad = tables;
        c.spoil(bad);
        std::vector<uint8_t> exe = synthExe(bad, kExeSize, 100, 20000, 30001);
        GameTables t{};
        unsigned found = 0;
        gameTablesScan(exe.data(), exe.size(), &t, &found);
        EXPECT_EQ(found, c.expect) << c.what;
        std::string reason;
        if (c.table == BOTH) {
            // Only the two file table halves are filled in. The random table stays zero, which
            // does not matter because the check is asked for GT_FILE_TABLE alone.
            static GameTables spoilt;
            memcpy(spoilt.sectors, bad.sectors.data(), sizeof spoilt.sectors);
            memcpy(spoilt.counts, bad.counts.data(), sizeof spoilt.counts);
            char why[160] = "";
            EXPECT_EQ(0, gameTablesCheck(&spoilt, GT_FILE_TABLE, why, sizeof why)) << c.what;
            reason = why;
        } else {
            EXPECT_TRUE(dfScan(gtTable(c.table), exe.data(), exe.size(), &reason).empty()) << c.what;
            // The text must open with the nearest place, which shows that the reason belongs to a
            // real candidate in the buffer.
            EXPECT_EQ(0u, reason.find("nearest place +0x")) << c.what << ": " << reason;
        }
        EXPECT_NE(std::string::npos, reason.find(c.reason)) << c.what << ": " << reason;
    }
}

TEST_F(GameTablesTest, ANearMissBeforeTheRealTableDoesNotHideIt) {
    ASSERT_TRUE(open(without));
    SynthTables bad = tables;
    bad.random[200] = bad.random[201];
    // The bad random table starts at 25000 and would run to 33192, so the good one at 30001
    // overwrites its tail. The repeated entries 200 and 201 lie at bytes 25400 to 25403 and
    // survive. A search that skipped a whole table's length after the refusal would jump past
    // 30001 and miss the good copy.
    std::vector<uint8_t> exe = synthExe(bad, kExeSize, 100, 20000, 25000);
    std::vector<uint8_t> good = synthExe(tables, kExeSize, -1, -1, 30001);
    std::copy(good.begin() + 30001, good.begin() + 30001 + 8192, exe.begin() + 30001);
    GameTables t{};
    unsigned found = 0;
    gameTablesScan(exe.data(), exe.size(), &t, &found);
    EXPECT_EQ(found, (unsigned)GT_ALL);
    EXPECT_EQ(memcmp(t.random, tables.random.data(), sizeof t.random), 0);
}

TEST_F(GameTablesTest, StartFindsTablesCachesThemAndReusesTheCacheForTheSameDisc) {
    std::string cache = dir + "/cache/of/qzk";  // no part of it exists yet
    ASSERT_TRUE(open(withTables));
    ASSERT_EQ(pcGameTablesInit(cache.c_str()), 0);
    EXPECT_EQ(FILE_TABLE.getSector(460), 692);
    EXPECT_EQ(FILE_TABLE.getSectorCount(2380), 18088);
    CdlLOC pos{};
    FILE_TABLE.getPos(0, 0, &pos);
    EXPECT_EQ((int)pos.minute, 0x00);
    // The position is in BCD, so 0x25 is 25 seconds: 25 * 75 + 6 = 1881 frames, or sector 1731
    // once the 150 frames of the pregap are taken off.
    EXPECT_EQ((int)pos.second, 0x25);
    EXPECT_EQ((int)pos.sector, 0x06);
    EXPECT_EQ((int)pos.track, 0);
    close();

    // A second start on the same disc takes the cached places without a search.
    const int scanned = dfScannedFiles();
    ASSERT_TRUE(open(withTables));
    EXPECT_EQ(pcGameTablesInit(cache.c_str()), 0);
    // An unchanged count of searched files is what tells a cache hit from a second search that
    // happened to succeed.
    EXPECT_EQ(dfScannedFiles(), scanned);
    close();

    // The same layout with no tables in its files: the cached places no longer
    // hold, so the disc is searched again, and nothing is taken.
    ASSERT_TRUE(open(without));
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcGameTablesInit(cache.c_str()), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GT(dfScannedFiles(), scanned);
    EXPECT_NE(err.find("disc: the game's file table and the random table could not be found on "), std::string::npos) << err;
    // The player gets a single line even though both tables are missing.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

// Two copies of a table in the disc's files: neither is taken.
TEST_F(GameTablesTest, TwoCopiesAreRefused) {
    DiscSpec spec = synthTableDisc(tables, synthExe(tables, kExeSize, 100, 20000, 30001));
    // Only the random table is doubled. The file table is still found once, so the message names
    // the random table alone, yet the start fails as a whole.
    spec.files.push_back(discFile("AAA/OVL/OTHER.BIN", synthExe(tables, kExeSize, -1, -1, 5)));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir + "/twice", &img, &err)) << err;
    ASSERT_TRUE(open(img));
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcGameTablesInit(nullptr), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("disc: the game's random table could not be found"), std::string::npos) << err;
}

TEST_F(GameTablesTest, CacheOfAnotherDiscIsIgnoredAndAHandMadeFileIsChecked) {
    std::string cache = dir + "/cache2";
    GameTables t{};
    std::copy(tables.sectors.begin(), tables.sectors.end(), t.sectors);
    std::copy(tables.counts.begin(), tables.counts.end(), t.counts);
    std::copy(tables.random.begin(), tables.random.end(), t.random);
    ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
    std::string file = cache + "/disc-tables.bin";

    // This disc holds no tables, so a start can succeed here only by taking them from the saved
    // file.
    ASSERT_TRUE(open(without));
    ASSERT_TRUE(gameTablesSave(file.c_str(), 12345, &t));
    EXPECT_EQ(pcGameTablesInit(cache.c_str()), -1) << "a cache made for another disc";
    // A disc hash of 0 fits any disc, where 12345 ties the file to a disc that is not this one.
    // The contents are still checked either way.
    ASSERT_TRUE(gameTablesSave(file.c_str(), 0, &t));
    EXPECT_EQ(pcGameTablesInit(cache.c_str()), 0) << "a hand-made file for any disc";
    t.random[50] = t.random[51];
    ASSERT_TRUE(gameTablesSave(file.c_str(), 0, &t));
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcGameTablesInit(cache.c_str()), -1) << "a hand-made file that fails the checks";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("does not fit this disc (random entry 51"), std::string::npos) << err;

    // Puts the random table right again, so that the next refusal can only come from the file
    // table.
    t.random[50] = tables.random[50];
    keepTellingRows(t.sectors, t.counts);
    ASSERT_TRUE(gameTablesSave(file.c_str(), 0, &t));
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcGameTablesInit(cache.c_str()), -1) << "a hand-made file of the telling rows alone";
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("does not fit this disc (file 1 has no first sector)"), std::string::npos) << err;
}

// A cache copied beside another disc whose volume and folders look the same
// but whose file 460 lies elsewhere (another file begins where it did) is
// not trusted: the disc is searched again, and holds no tables.
TEST_F(GameTablesTest, ACacheBesideADiscWhoseFilesMovedIsSearchedAgain) {
    std::string cache = dir + "/cache3";
    ASSERT_TRUE(open(withTables));
    ASSERT_EQ(pcGameTablesInit(cache.c_str()), 0);
    uint64_t goodHash = pfsDiscHash(1);
    close();

    DiscSpec spec = synthTableDisc(tables, synthExe(tables, kExeSize, -1, -1, -1));
    for (DiscEntry& e : spec.files)
        if (e.path == "AAA/D0/F0460.BIN") e.lba = 100000;
    DiscEntry other;
    other.path = "OTHER.BIN";
    // Another file now begins at 692, so asking merely whether some file starts there would still
    // accept the cached row. It sits in the root folder: a path table lists folders only, so a new
    // file does not change it.
    other.lba = 692;
    other.zeroSize = 17 * 2048;
    other.sparse = true;
    spec.files.push_back(other);
    DiscImage moved;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir + "/moved", &moved, &err)) << err;
    ASSERT_TRUE(open(moved));
    // Without equal hashes the cache would be passed over as another disc's, and the test would
    // not reach the case it is about.
    ASSERT_EQ(pfsDiscHash(1), goodHash) << "the same volume descriptor and path table";
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcGameTablesInit(cache.c_str()), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not be found on"), std::string::npos) << err;
}

TEST_F(GameTablesTest, TablesInAFileOtherThanTheBootFileAreFound) {
    DiscSpec spec = synthTableDisc(tables, synthExe(tables, kExeSize, -1, -1, -1));
    spec.files.push_back(discFile("AAA/OVL/OTHER.BIN", synthExe(tables, kExeSize, 4, 10000, 20000)));
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir + "/c", &img, &err)) << err;
    ASSERT_TRUE(open(img));
    EXPECT_EQ(pcGameTablesInit(nullptr), 0);
    // Stops here on null, because the next line reads through the pointer.
    ASSERT_NE(pcGameTables(), nullptr);
    EXPECT_EQ(pcGameTables()->random[12], tables.random[12]);
    EXPECT_EQ(memcmp(RANDOM_TABLE, tables.random.data(), sizeof RANDOM_TABLE), 0) << "installed for the game";
}

}  // namespace
