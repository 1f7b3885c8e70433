// The start's searches over a disc whose boot file holds the file and random
// tables and whose other files are random bytes or zeros: every other table
// is missing and the start goes on; a second start takes every answer from
// the cache and reports the file and random tables where the disc holds them.
// A table pinned to a file by its number (stage 780's, in file 489) is found
// there although no file had a number when the start's single pass began.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "engine/file.h"
#include "engine/random.h"
#include "fixtures/disc_tables.h"
#include "fixtures/stage/screen_tables.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/pfs.h"
#include "pc/stage780_tables.h"
#include "pc/start_tables.h"

namespace {

class StartTables : public ::testing::Test {
protected:
    void SetUp() override {
        memcpy(savedSectors, FILE_SECTORS, sizeof savedSectors);
        memcpy(savedCounts, FILE_SECTOR_COUNTS, sizeof savedCounts);
        memcpy(savedRandom, RANDOM_TABLE, sizeof savedRandom);
        dir = discTempDir("start-tables");
    }
    void TearDown() override {
        close();
        dataReportReset();
        memcpy(FILE_SECTORS, savedSectors, sizeof savedSectors);
        memcpy(FILE_SECTOR_COUNTS, savedCounts, sizeof savedCounts);
        memcpy(RANDOM_TABLE, savedRandom, sizeof savedRandom);
        discRemoveTree(dir);
    }
    bool open(const DiscImage& img) { return pcCdReaderOpen(img.bin.c_str()) == 0 && pfsDiscOpen(pcCdDisc()) == 0; }
    void close() {
        pfsShutdown();
        pcCdReaderClose();
    }
    // One start, its standard error kept.
    int start(const std::string& cache) {
        dataReportReset();
        testing::internal::CaptureStderr();
        const int rc = pcStartTablesInit(cache.c_str());
        err = testing::internal::GetCapturedStderr();
        return rc;
    }
    int32_t savedSectors[FILE_COUNT];
    uint16_t savedCounts[FILE_COUNT];
    uint16_t savedRandom[RANDOM_TABLE_SIZE];
    std::string dir, err;
};

TEST_F(StartTables, RandomFilesMissEveryTableTheStartGoesOnAndTheCacheReportsWhereTheTablesLie) {
    const SynthTables t = synthTables(5);
    DiscSpec spec = synthStartDisc(t);
    synthFillSmallFiles(&spec, 64 * 1024, 17);
    DiscImage img;
    std::string why;
    ASSERT_TRUE(discBuild(spec, dir + "/disc", &img, &why)) << why;
    const std::string cache = dir + "/cache";
    ASSERT_TRUE(open(img));
    ASSERT_EQ(start(cache), 0) << err;
    const char* const kFound[] = {"FILE_SECTORS", "FILE_SECTOR_COUNTS", "RANDOM_TABLE"};
    const std::string found = dataReportLines(DATA_FOUND);
    EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 3) << found;
    for (const char* name : kFound) EXPECT_EQ(dataReportState(name), DATA_FOUND) << name;
    const std::string missing = dataReportMissing();
    for (const char* name : {"ITEMS", "TECHS_CARD", "VASKREL_DATA_CARD", "ITEM_LISTS.0", "FIELDSTG_stages",
                             "STGMCARD_places", "STGMCARD_prevModes", "STCRDSHP_prices"})
        EXPECT_NE(missing.find(name), std::string::npos) << name << " in " << missing;
    EXPECT_EQ(dataReportLines(DATA_SUPPLIED), "");
    close();

    // From the cache: no file is read to search, every miss is kept, and the
    // file and random tables are found where they lie, not "supplied" by the
    // cache file.
    ASSERT_TRUE(open(img));
    const int scanned = dfScannedFiles();
    ASSERT_EQ(start(cache), 0) << err;
    EXPECT_EQ(dfScannedFiles(), scanned);
    EXPECT_EQ(dataReportMissing(), missing);
    EXPECT_EQ(dataReportLines(DATA_SUPPLIED), "");
    const std::string lines = dataReportLines(DATA_FOUND);
    for (const char* line : {"FILE_SECTORS: SLES_084.17, offset 0x64, 2382 rows checked (cached place)\n",
                             "FILE_SECTOR_COUNTS: SLES_084.17, offset 0x4e20, 2382 rows checked (cached place)\n",
                             "RANDOM_TABLE: SLES_084.17, offset 0x7531, 4096 rows checked (cached place)\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << " in " << lines;
}

// Without the file table nothing else can be read: the start says so and
// stops, without a crash.
TEST_F(StartTables, ADiscOfRandomBytesOnlyStopsTheStartWithItsReason) {
    const SynthTables t = synthTables(5);
    DiscSpec spec = synthTableDisc(t, discPattern(40000, 3));
    synthFillSmallFiles(&spec, 64 * 1024, 23);
    DiscImage img;
    std::string why;
    ASSERT_TRUE(discBuild(spec, dir + "/random", &img, &why)) << why;
    ASSERT_TRUE(open(img));
    EXPECT_EQ(start(dir + "/cache"), -1);
    EXPECT_NE(err.find("the game's file table and the random table could not be found"), std::string::npos) << err;
    EXPECT_EQ(dataReportState("FILE_SECTORS"), DATA_MISSING);
    EXPECT_EQ(dataReportState("RANDOM_TABLE"), DATA_MISSING);
}

class StartTablesPinned : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dir = discTempDir("start_tables"); }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        memcpy(savedSectors, FILE_SECTORS, sizeof savedSectors);
        memcpy(savedCounts, FILE_SECTOR_COUNTS, sizeof savedCounts);
        memcpy(savedRandom, RANDOM_TABLE, sizeof savedRandom);
        dataReportReset();
    }
    void TearDown() override {
        close();
        WSTAG780_clearScreenTables();
        memcpy(FILE_SECTORS, savedSectors, sizeof savedSectors);
        memcpy(FILE_SECTOR_COUNTS, savedCounts, sizeof savedCounts);
        memcpy(RANDOM_TABLE, savedRandom, sizeof savedRandom);
        dataReportReset();
    }
    // The program's start: no file table yet, the disc open, every search.
    void start(const DiscImage& img, const std::string& cache) {
        memset(FILE_SECTORS, 0, sizeof FILE_SECTORS);
        memset(FILE_SECTOR_COUNTS, 0, sizeof FILE_SECTOR_COUNTS);
        dataReportReset();
        ASSERT_EQ(0, pcCdReaderOpen(img.bin.c_str()));
        ASSERT_EQ(0, pfsDiscOpen(pcCdDisc()));
        pcStartTablesInit(cache.c_str());
    }
    void close() {
        pfsShutdown();
        pcCdReaderClose();
    }
    static std::string dir;
    int32_t savedSectors[FILE_COUNT];
    uint16_t savedCounts[FILE_COUNT];
    uint16_t savedRandom[RANDOM_TABLE_SIZE];
};
std::string StartTablesPinned::dir;

TEST_F(StartTablesPinned, AFilesTableIsFoundOnceTheFileTableIsKnown) {
    const SynthTables t = synthTables(5);  // file 489 holds three sectors
    DiscSpec spec = synthStartDisc(t);
    const ScreenTables screens = screenTables(3);
    for (DiscEntry& e : spec.files)
        if (e.path == "AAA/D0/F0489.BIN") {
            e.data = discPattern((size_t)t.counts[STAGE780_MODULE_FILE] * 2048, 9);
            e.zeroSize = 0;
            e.sparse = false;
            screenPutQuads(e.data, 100, screens.quads);
            screenPutCells(e.data, 100 + SCREEN_QUADS_SIZE + 40, screens.cells);
        }
    DiscImage img;
    std::string err;
    ASSERT_TRUE(discBuild(spec, dir + "/disc", &img, &err)) << err;
    const std::string cache = dir + "/cache";
    for (const char* round : {"searched", "cached"}) {
        start(img, cache);
        EXPECT_EQ(DATA_FOUND, dataReportState("WSTAG780_screenQuads")) << round << ": " << dataReportLines(DATA_MISSING);
        EXPECT_EQ(DATA_FOUND, dataReportState("WSTAG780_screenCells")) << round;
        close();
    }
}

}  // namespace
