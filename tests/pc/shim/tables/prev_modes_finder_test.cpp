// Finding the memory-card screen's table of previous modes on a disc: a
// synthetic table among other bytes is found, cached for the disc and
// installed; one broken property is enough to refuse it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "fixtures/memcard/memcard_env.h"
#include "menus/memcard.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"

namespace {

using Rows = std::vector<MemCardModeEntry>;

// Builds 241 rows: 239 for the modes 0x200 to 0x2EE, one for 0x1500 and the closing zero row.
// Random areas stay within 0 to 21, the range the finder accepts, and the same seed gives the same
// rows again, so a test can rebuild a table instead of sharing it.
Rows synthRows(uint32_t seed) {
    std::mt19937 g(seed);
    Rows rows;
    for (int m = 0x200; m <= 0x2EE; m++) rows.push_back({(uint8_t)(g() % 22), (uint8_t)(g() % 40), (int16_t)m});
    rows.push_back({1, 3, 0x1500});
    std::shuffle(rows.begin(), rows.end(), g);
    // Sets the rows whose areas the tests expect as fixed numbers, such as 6 for mode 0x273. The
    // closing row is added only afterwards, because the shuffle would otherwise move it away from
    // the end, where the finder requires mode 0.
    memcard_test::prevModesTelling(&rows);
    rows.push_back({0, 0, 0});
    return rows;
}

// Returns a reference into the vector, so assigning through it edits the table itself. The mode
// must be present, since the search result is dereferenced directly.
MemCardModeEntry& rowOf(Rows& rows, int mode) {
    return *std::find_if(rows.begin(), rows.end(), [&](const MemCardModeEntry& r) { return r.mode == mode; });
}

// Random bytes with the table written at an even offset.
std::vector<uint8_t> prevWithTable(const Rows& rows, size_t at, uint32_t seed) {
    // The 241 rows take 964 of the 12000 bytes, so the offset may be at most 11036; the caller has
    // to keep to that.
    std::vector<uint8_t> b = discPattern(12000, seed);
    for (size_t i = 0; i < rows.size(); i++) {
        uint8_t* p = b.data() + at + i * 4;
        p[0] = rows[i].area;
        p[1] = rows[i].stage;
        // The mode is stored low byte first: 0x1500 becomes the bytes 00 15.
        p[2] = (uint8_t)rows[i].mode;
        p[3] = (uint8_t)((uint16_t)rows[i].mode >> 8);
    }
    return b;
}

// The suite shares one temporary directory, so tests stay apart by giving their discs and cache
// folders different names. Opening a disc under a name already used stands for starting on the
// same disc again.
class PrevModesFinder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir = discTempDir("prevmodes"); }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    // Runs even when a failed ASSERT has left the test early, so neither an open disc nor an
    // installed table reaches the next test.
    void TearDown() override {
        finderDiscClose();
        STGMCARD_installPrevModes(nullptr, 0, nullptr, 0);
    }
    // A disc with a boot file and an overlay; the table, when given, in the overlay.
    bool open(const std::string& name, const std::vector<uint8_t>& overlay) {
        return finderDiscOpen(dir, name, {discFile("OVL/MEMCARD.BIN", overlay)});
    }
    void close() {
        finderDiscClose();
    }
    static std::string dir;
};
std::string PrevModesFinder::dir;

TEST_F(PrevModesFinder, FoundAtAnyEvenOffsetCachedAndInstalled) {
    std::mt19937 g(11);
    const Rows rows = synthRows(3);
    for (int round = 0; round < 4; round++) {
        // The highest offset drawn is 9998, and 9998 + 964 = 10962 still lies inside the 12000
        // bytes.
        const size_t at = 2 * (g() % 5000);
        const std::vector<uint8_t> bytes = prevWithTable(rows, at, 100 + round);
        static MemCardModeEntry found[STGMCARD_PREV_MODE_ROWS];
        ASSERT_EQ(1, prevModesScan(bytes.data(), bytes.size(), found)) << at;
        // Compares as many bytes as the result array holds, so the synthetic table must have at
        // least STGMCARD_PREV_MODE_ROWS rows.
        EXPECT_EQ(0, memcmp(found, rows.data(), sizeof found));
    }

    const std::string cache = dir + "/cache/qzk";
    const size_t place = 2 * (g() % 5000);
    ASSERT_TRUE(open("with", prevWithTable(rows, place, 7)));
    // A successful start has to be silent, so whatever it prints is captured and compared with the
    // empty string.
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcPrevModesInit(cache.c_str()));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(11, STGMCARD_areaOf(0x200));
    EXPECT_EQ(6, STGMCARD_areaOf(0x273));
    EXPECT_EQ(21, STGMCARD_areaOf(0x2E0));
    EXPECT_EQ(1, STGMCARD_areaOf(0x1500));
    // The expected area is read from the synthetic row rather than written as a number. The
    // const_cast is needed only because rowOf takes a mutable reference; nothing is changed here.
    EXPECT_EQ(rowOf(const_cast<Rows&>(rows), 0x2A1).area, STGMCARD_areaOf(0x2A1));
    close();

    // The next start takes the cached place without a search.
    STGMCARD_installPrevModes(nullptr, 0, nullptr, 0);
    ASSERT_TRUE(open("with", prevWithTable(rows, place, 7)));
    // The counter keeps running across starts, so it is read just before the start and compared
    // just after; an equal value means no file was searched.
    const int scanned = dfScannedFiles();
    EXPECT_EQ(1, pcPrevModesInit(cache.c_str()));
    EXPECT_EQ(scanned, dfScannedFiles());
    EXPECT_EQ(6, STGMCARD_areaOf(0x273));
}

// Each broken property refuses the table, and the report names it at the
// table's place: the place where the most of its rows held.
TEST_F(PrevModesFinder, NearMissesAreRefused) {
    // Each case breaks one property of an otherwise good table. Most reasons stop at "(row "
    // because the shuffle decides which row number follows. The changed values sit right at the
    // limits: mode 0x2EF is one past the last field mode, and area 22 one past the highest area.
    struct Case {
        const char* what;
        std::function<void(Rows&)> spoil;
        const char* reason;
    } cases[] = {
        {"a mode twice", [](Rows& r) { rowOf(r, 0x250).mode = 0x251; }, "a mode given twice (row "},
        {"a mode past the field", [](Rows& r) { rowOf(r, 0x2EE).mode = 0x2EF; },
         "a mode that is neither a field stage nor 0x1500 (row "},
        {"0x1500 missing", [](Rows& r) { rowOf(r, 0x1500).mode = 0x1501; },
         "a mode that is neither a field stage nor 0x1500 (row "},
        {"telling area of 0x203", [](Rows& r) { rowOf(r, 0x203).area = 2; }, "a telling row has another area (row "},
        {"telling area of 0x2E0", [](Rows& r) { rowOf(r, 0x2E0).area = 20; }, "a telling row has another area (row "},
        {"0x1500's stage", [](Rows& r) { rowOf(r, 0x1500).stage = 2; }, "the row of 0x1500 is not stage 3 (row "},
        {"an area above 21", [](Rows& r) { rowOf(r, 0x222).area = 22; }, "an area above 21 (row "},
        {"no closing 0 row", [](Rows& r) { r.back().mode = 0x100; }, "the last row has mode 0x100, not 0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The table is built afresh from the same seed, so each case starts from the same good
        // rows and carries no damage from the case before.
        Rows bad = synthRows(4);
        c.spoil(bad);
        // Offset 1234 is the 0x4d2 that the expected report line names.
        const std::vector<uint8_t> bytes = prevWithTable(bad, 1234, 9);
        static MemCardModeEntry found[STGMCARD_PREV_MODE_ROWS];
        EXPECT_EQ(0, prevModesScan(bytes.data(), bytes.size(), found)) << c.what;
        // The counter gives every case a disc name of its own, miss0 to miss7.
        ASSERT_TRUE(open("miss" + std::to_string(n++), bytes));
        dataReportReset();
        EXPECT_EQ(0, pcPrevModesInit(nullptr)) << c.what;
        const std::string lines = dataReportLines(DATA_MISSING);
        EXPECT_NE(std::string::npos, lines.find(std::string("STGMCARD_prevModes: no place in any file has its shape; "
                                                            "nearest place OVL/MEMCARD.BIN+0x4d2: ") +
                                                c.reason))
            << c.what << ": " << lines;
        close();
    }
    dataReportReset();

    // On a disc: named missing, and saves record area 0.
    Rows bad = synthRows(4);
    // Mode 0x273 is a telling row with area 6, so 7 makes the whole table unusable.
    rowOf(bad, 0x273).area = 7;
    ASSERT_TRUE(open("nearmiss", prevWithTable(bad, 3000, 9)));
    dataReportReset();
    EXPECT_EQ(0, pcPrevModesInit(nullptr));
    const std::string err = dataReportLines(DATA_MISSING);
    dataReportReset();
    // The place numbers are missing too: nothing pins the overlay.
    EXPECT_EQ(0u, err.find("STGMCARD_places: ")) << err;
    EXPECT_NE(std::string::npos, err.find("\nSTGMCARD_prevModes: ")) << err;
    // Exactly two lines are expected, one for the place numbers and one for the table, in that
    // order.
    EXPECT_EQ(2, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_NE(std::string::npos, err.find("saves record area 0")) << err;
    // Captured only to keep the lookup's output out of the test log; the text is not checked. With
    // no table installed, the area is 0, neither the right 6 nor the spoilt 7.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, STGMCARD_areaOf(0x273));
    testing::internal::GetCapturedStderr();
}

TEST_F(PrevModesFinder, ACacheThatNoLongerHoldsIsSearchedAgain) {
    Rows rows = synthRows(5);
    const std::string cache = dir + "/cache-moved";
    ASSERT_TRUE(open("recheck", prevWithTable(rows, 600, 3)));
    EXPECT_EQ(1, pcPrevModesInit(cache.c_str()));
    close();
    // The same tree, the table moved: the cached place fails its checks.
    STGMCARD_installPrevModes(nullptr, 0, nullptr, 0);
    // Moved by half a row: read from the old offset 600, each row would now be put together from
    // the halves of two neighbours.
    ASSERT_TRUE(open("recheck", prevWithTable(rows, 602, 3)));
    const int scanned = dfScannedFiles();
    EXPECT_EQ(1, pcPrevModesInit(cache.c_str()));
    EXPECT_GT(dfScannedFiles(), scanned);
    EXPECT_EQ(11, STGMCARD_areaOf(0x200));
    close();
    // A damaged cache file is not trusted either.
    std::vector<uint8_t> b;
    ASSERT_TRUE(discReadFile(cache + "/find-STGMCARD_prevModes.bin", &b));
    // One flipped bit is enough. The table still lies at 602, where the last start found it, so
    // only the damage to the cache file can cause the new search.
    b[30] ^= 1;
    ASSERT_TRUE(discWriteFile(cache + "/find-STGMCARD_prevModes.bin", b));
    ASSERT_TRUE(open("recheck", prevWithTable(rows, 602, 3)));
    const int before = dfScannedFiles();
    EXPECT_EQ(1, pcPrevModesInit(cache.c_str()));
    EXPECT_GT(dfScannedFiles(), before);
}

}  // namespace

namespace {

// On a disc the place numbers pin the screen's overlay: a copy of the table in
// another file is not looked at; with one place number changed the pin fails,
// the report says which, and both copies are refused.
TEST_F(PrevModesFinder, ThePlaceNumbersPinTheOverlay) {
    enum { OVERLAY = 1500, OTHER = 1501 };
    // The file table is global, so its contents are copied here and put back at the end of the
    // test.
    const std::vector<int32_t> oldSectors(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
    const std::vector<uint16_t> oldCounts(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
    const Rows rows = synthRows(5);
    for (bool spoilt : {false, true}) {
        SCOPED_TRACE(spoilt ? "a place number changed" : "the place numbers whole");
        std::vector<uint8_t> overlay = prevWithTable(rows, 1000, 8);
        // The place numbers start at 8000 or later, clear of the table, which ends at 1964, and at
        // a multiple of 4.
        const size_t placesAt = 8000 + 4 * (std::random_device{}() % 700);
        for (int i = 0; i < STGMCARD_PLACE_ROWS; i++)
            for (int b = 0; b < 4; b++) overlay[placesAt + 4 * (size_t)i + (size_t)b] = (uint8_t)(STGMCARD_places[i] >> (8 * b));
        // Byte 28 of the place numbers is the low byte of row 7, hence "row 7 byte 0" in the
        // report.
        if (spoilt) overlay[placesAt + 4 * 7] = 99;  // index 7 gives 49
        DiscImage img;
        ASSERT_TRUE(finderDiscOpen(
            dir, spoilt ? "pin-spoilt" : "pin",
            {discFile("OVL/MEMCARD.BIN", overlay), discFile("OVL/OTHER.BIN", prevWithTable(rows, 2002, 9))}, &img));
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        // Ties the two file numbers to the sectors where the disc builder placed the files, which
        // are known only once the image is built.
        sectors[OVERLAY] = (int32_t)img.placed["OVL/MEMCARD.BIN"].lba;
        sectors[OTHER] = (int32_t)img.placed["OVL/OTHER.BIN"].lba;
        counts[OVERLAY] = counts[OTHER] = 1;
        fileTableSetData(sectors.data(), counts.data());
        dataReportReset();
        EXPECT_EQ(spoilt ? 0 : 1, pcPrevModesInit(nullptr));
        const std::string lines = dataReportLines(DATA_MISSING);
        if (spoilt) {
            EXPECT_NE(std::string::npos, lines.find("STGMCARD_places: nearest place OVL/MEMCARD.BIN+0x")) << lines;
            EXPECT_NE(std::string::npos, lines.find("row 7 byte 0 is 99, not 49")) << lines;
            // Without the pin both files are searched, and two equally good copies give no ground
            // for choosing one.
            EXPECT_NE(std::string::npos, lines.find("STGMCARD_prevModes: two places, none taken")) << lines;
        } else {
            EXPECT_EQ("", lines);
        }
        finderDiscClose();
        dataReportReset();
    }
    fileTableSetData(oldSectors.data(), oldCounts.data());
}

// The place numbers at a random place of a random one of two files: found;
// a copy in the other file: neither taken, both places named.
TEST_F(PrevModesFinder, ThePlaceNumbersInAnyFileOrTwice) {
    std::random_device seed;
    const int in = (int)(seed() % 2);
    // At most 7996, which leaves room for the place numbers in the 12000 bytes.
    const size_t at = 4 * (seed() % 2000);
    const auto put = [](std::vector<uint8_t>& b, size_t place) {
        for (int i = 0; i < STGMCARD_PLACE_ROWS; i++)
            for (int k = 0; k < 4; k++) b[place + 4 * (size_t)i + (size_t)k] = (uint8_t)(STGMCARD_places[i] >> (8 * k));
    };
    std::vector<uint8_t> files[2] = {discPattern(12000, 60), discPattern(12000, 61)};
    put(files[in], at);
    const char* const paths[2] = {"OVL/MEMCARD.BIN", "OVL/OTHER.BIN"};
    ASSERT_TRUE(finderDiscOpen(dir, "places-any", {discFile(paths[0], files[0]), discFile(paths[1], files[1])}));
    dataReportReset();
    // The result is ignored: these files hold no table of modes, and only the state of the place
    // numbers matters here.
    pcPrevModesInit(nullptr);
    EXPECT_EQ(DATA_FOUND, dataReportState("STGMCARD_places")) << in << " at " << at;
    close();

    // The first file keeps its copy, so now each file holds one.
    put(files[1 - in], 10000);
    ASSERT_TRUE(finderDiscOpen(dir, "places-twice", {discFile(paths[0], files[0]), discFile(paths[1], files[1])}));
    dataReportReset();
    pcPrevModesInit(nullptr);
    EXPECT_TRUE(finderTwoPlaces(dataReportLines(DATA_MISSING), "STGMCARD_places", paths[in], at, paths[1 - in], 10000));
    dataReportReset();
}

}  // namespace
