// The start's searches on a disc whose file table the start itself finds: a
// table pinned to a file by its number (stage 780's, in file 489) is found
// there although no file had a number when the start's single pass began,
// and a second start takes it from the cache.
#include "pc/start_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/file.h"
#include "engine/random.h"
#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "fixtures/stage/screen_tables.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/pfs.h"
#include "pc/stage780_tables.h"

namespace {

class StartTables : public ::testing::Test {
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
std::string StartTables::dir;

TEST_F(StartTables, AFilesTableIsFoundOnceTheFileTableIsKnown) {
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
