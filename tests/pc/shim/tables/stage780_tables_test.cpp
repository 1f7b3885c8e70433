// Finding stage 780's screen quads and texture cells in its module file: the
// synthetic tables among random bytes are found, cached for the disc,
// installed and drawn; one wrong telling value, or two copies, and nothing is
// taken, with the reason on one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/file.h"
#include "field/stage_tiles.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "fixtures/stage/screen_tables.h"
#include "libgpu.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/disc_finder.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"
#include "pc/stage780_tables.h"

namespace {

enum { S780_FILE_BYTES = 20000, QUADS_SIZE = SCREEN_QUADS_SIZE, CELLS_SIZE = SCREEN_CELLS_SIZE };

// Random bytes with the quads and the cells at separate random even offsets.
std::vector<uint8_t> screenWithTables(const ScreenTables& t, uint32_t seed, size_t* quadsAt = nullptr) {
    std::mt19937 g(seed);
    std::vector<uint8_t> b = discPattern(S780_FILE_BYTES, seed);
    // The quads start in the first half of the file and the cells somewhere after them, so the two
    // never overlap. Both offsets are even provided the table sizes are, and the cells always end
    // before the end of the file. The two sizes together must stay well below half of the file, or
    // the range for the first draw is empty.
    const size_t q = 2 * (g() % ((S780_FILE_BYTES / 2 - QUADS_SIZE - CELLS_SIZE) / 2));
    const size_t c = q + QUADS_SIZE + 2 * (g() % ((S780_FILE_BYTES - q - QUADS_SIZE - CELLS_SIZE) / 2));
    screenPutQuads(b, q, t.quads);
    screenPutCells(b, c, t.cells);
    if (quadsAt) *quadsAt = q;
    return b;
}

// Compares raw bytes and takes the lengths from the found tables, so the synthetic ones must be at
// least as long.
bool sameTables(const Stage780Tables& got, const ScreenTables& want) {
    return memcmp(got.quads, want.quads.data(), sizeof got.quads) == 0 &&
           memcmp(got.cells, want.cells.data(), sizeof got.cells) == 0;
}

// Each test works on a disc whose file table is replaced to name the module. SetUp keeps copies of
// the global sector and count arrays, and TearDown closes the disc, uninstalls the tables and puts
// the arrays back, even after a failed ASSERT.
class Stage780Finder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir = discTempDir("stage780"); }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        oldSectors.assign(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
        oldCounts.assign(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
    }
    void TearDown() override {
        close();
        WSTAG780_clearScreenTables();
        fileTableSetData(oldSectors.data(), oldCounts.data());
    }
    // A disc with a boot file and the stage's module, which the file table
    // names file 489.
    bool open(const std::string& name, const std::vector<uint8_t>& module) {
        // The image reports where the module was placed; that sector goes into the file table,
        // while every other entry stays zero. If the disc can't be opened, the file table is left
        // as it was.
        DiscImage img;
        if (!finderDiscOpen(dir, name, {discFile("STAGE/S780.BIN", module)}, &img)) return false;
        std::vector<int32_t> sectors(FILE_COUNT);
        std::vector<uint16_t> counts(FILE_COUNT);
        sectors[STAGE780_MODULE_FILE] = (int32_t)img.placed["STAGE/S780.BIN"].lba;
        // Rounds up to whole sectors of 2048 bytes: 20000 bytes give 22047 / 2048 = 10.
        counts[STAGE780_MODULE_FILE] = (uint16_t)((module.size() + 2047) / 2048);
        fileTableSetData(sectors.data(), counts.data());
        return true;
    }
    void close() {
        finderDiscClose();
    }
    // What start-up reports missing (empty when found).
    static std::string init(const char* cache, int want) {
        // Cleared before the start, so the returned lines belong to this start alone, and again
        // after they are copied, so nothing is left for the next one.
        dataReportReset();
        EXPECT_EQ(want, pcStage780TablesInit(cache));
        const std::string missing = dataReportLines(DATA_MISSING);
        dataReportReset();
        return missing;
    }
    static std::string dir;
    std::vector<int32_t> oldSectors;
    std::vector<uint16_t> oldCounts;
};
std::string Stage780Finder::dir;

TEST_F(Stage780Finder, FoundAtRandomOffsetsCachedInstalledAndDrawn) {
    const ScreenTables t = screenTables(3);
    for (uint32_t round = 0; round < 6; round++) {
        const std::vector<uint8_t> bytes = screenWithTables(t, 100 + round);
        static Stage780Tables got;
        char why[160];
        ASSERT_EQ(1, stage780TablesScan(bytes.data(), bytes.size(), &got, why, sizeof why)) << round << ": " << why;
        EXPECT_TRUE(sameTables(got, t)) << round;
    }

    // Checked before anything is installed, so the 40 polygons further down can only come from the
    // tables found on the disc.
    EXPECT_TRUE(screensDrawn().empty()) << "nothing installed yet";
    const std::string cache = dir + "/cache/qzk";
    ASSERT_TRUE(open("with", screenWithTables(t, 7)));
    EXPECT_EQ("", init(cache.c_str(), 1));
    const std::vector<POLY_FT4> polys = screensDrawn();
    ASSERT_EQ(40u, polys.size());
    const auto coded = [&](uint8_t code) {
        return std::count_if(polys.begin(), polys.end(), [&](const POLY_FT4& q) { return q.code == code; });
    };
    // 0x2C is the GPU code of a textured four-point polygon, and 0x2E is the same with the
    // semi-transparency bit set. The two counts add up to the 40 polygons.
    EXPECT_EQ(20, coded(0x2E));  // kinds 80, 81 and 82
    EXPECT_EQ(20, coded(0x2C));
    // Quad 0 is looked up by its corners, so the test doesn't depend on the drawing order. The
    // flag makes the test fail if no polygon matches, as the checks inside the loop would then
    // never run.
    bool sawQuad0 = false;
    for (const POLY_FT4& q : polys) {
        if (q.x0 == 121 && q.y0 == 76 && q.x3 == 168 && q.y3 == 100) {
            sawQuad0 = true;
            EXPECT_EQ(GetTPage(0, 0, 384, 256), q.tpage);  // cell 80
            EXPECT_EQ(GetClut(368, 502), q.clut);
            EXPECT_EQ(128, q.u0);
            EXPECT_EQ(0, q.v0);
        }
    }
    EXPECT_TRUE(sawQuad0);
    close();

    // The second start on the same disc takes the cached places without a search.
    WSTAG780_clearScreenTables();
    const int scanned = dfScannedFiles();
    ASSERT_TRUE(open("with", screenWithTables(t, 7)));
    EXPECT_EQ("", init(cache.c_str(), 1));
    EXPECT_EQ(scanned, dfScannedFiles());
    EXPECT_EQ(40u, screensDrawn().size());
}

TEST_F(Stage780Finder, NearMissesAreRefusedWithTheirReason) {
    // Each case changes one value in otherwise good tables and gives the part of the reason that
    // must appear. The row is the index of the quad or cell and the byte is counted from its
    // start, so a quad's kind is byte 16 and a cell's v byte 10. Kind 83 is one past the last
    // cell, 82.
    struct Case {
        const char* what;
        std::function<void(ScreenTables&)> spoil;
        const char* reason;
    } cases[] = {
        {"quad 0's first corner", [](ScreenTables& t) { t.quads[0].y0 = 77; }, "row 0 byte 2 is 77, not 76"},
        {"quad 0's kind", [](ScreenTables& t) { t.quads[0].kind = 81; }, "row 0 byte 16 is 81, not 80"},
        {"quad 1's kind", [](ScreenTables& t) { t.quads[1].kind = 1; }, "row 1 byte 16 is 1, not 0"},
        {"quad 1's corner", [](ScreenTables& t) { t.quads[1].x3 = 161; }, "row 1 byte 12 is 161, not 160"},
        {"a kind past the cells", [](ScreenTables& t) { t.quads[20].kind = 83; }, "quad 20 has kind 83"},
        {"a fixed cell of another kind", [](ScreenTables& t) { t.quads[9].kind = 5; }, "quad 9 has kind 5"},
        {"one kind 82 more",
         [](ScreenTables& t) {
             // Skips quads 0 and 1, whose values are checked one by one and would give another
             // reason. Turning an 81 into an 82 leaves every kind in range, so only the counts can
             // show it: 6 + 14 + 1 + 4 + 15 is still 40.
             auto q = std::find_if(t.quads.begin() + 2, t.quads.end(), [](const StageQuad& q) { return q.kind == 81; });
             q->kind = 82;
         },
         "count 6/14/1/4/15"},
        {"cell 0's u", [](ScreenTables& t) { t.cells[0].u = 457; }, "the texture cells: nearest place +0x"},
        {"cell 0's CLUT", [](ScreenTables& t) { t.cells[0].clutX = 369; }, "row 0 byte 12 is 369, not 368"},
        {"cell 31's CLUT", [](ScreenTables& t) { t.cells[31].clutY = 475; }, "row 31 byte 14 is 475, not 474"},
        {"cell 80's page", [](ScreenTables& t) { t.cells[80].tpageX = 448; }, "row 80 byte 0 is 448, not 384"},
        {"cell 80's v", [](ScreenTables& t) { t.cells[80].v = 1; }, "row 80 byte 10 is 1, not 0"},
    };
    for (const Case& c : cases) {
        ScreenTables bad = screenTables(4);
        c.spoil(bad);
        const std::vector<uint8_t> bytes = screenWithTables(bad, 9);
        static Stage780Tables got;
        // Starts as an empty string, so the search for the reason below has a terminated text to
        // read in any case.
        char why[160] = "";
        EXPECT_EQ(0, stage780TablesScan(bytes.data(), bytes.size(), &got, why, sizeof why)) << c.what;
        EXPECT_NE(nullptr, strstr(why, c.reason)) << c.what << ": " << why;
    }

    // On a disc: the cells named missing with the file and the reason; the screens draw nothing.
    ScreenTables bad = screenTables(4);
    // Cell 31 should have u 512, stored at byte 8 of its row, which is what the report has to
    // name.
    bad.cells[31].u = 0;
    ASSERT_TRUE(open("nearmiss", screenWithTables(bad, 9)));
    const std::string err = init(nullptr, 0);
    // One line covers the whole failure, although both the quads and the cells are withheld.
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_NE(std::string::npos, err.find("file 489")) << err;
    EXPECT_NE(std::string::npos, err.find("row 31 byte 8 is 0, not 512")) << err;
    EXPECT_NE(std::string::npos, err.find("draw nothing")) << err;
    EXPECT_TRUE(screensDrawn().empty());
}

TEST_F(Stage780Finder, TwoCopiesAreRefusedAndBothPlacesNamed) {
    const ScreenTables t = screenTables(5);
    size_t first = 0;
    std::vector<uint8_t> bytes = screenWithTables(t, 11, &first);
    // Ends two bytes before the end of the file, at an even offset like the first copy. The first
    // lies in the first half of the file, so the message names the lower offset first.
    const size_t second = bytes.size() - QUADS_SIZE - 2;
    screenPutQuads(bytes, second, t.quads);
    static Stage780Tables got;
    char why[160] = "";
    EXPECT_EQ(0, stage780TablesScan(bytes.data(), bytes.size(), &got, why, sizeof why));
    char places[64];
    snprintf(places, sizeof places, "at 0x%zx and 0x%zx", first, second);
    EXPECT_NE(nullptr, strstr(why, places)) << why;

    // Two copies of the cells, the quads once.
    bytes = screenWithTables(t, 12);
    // This copy ends exactly with the file, so the scan must also try the last offset at which the
    // cells still fit.
    screenPutCells(bytes, bytes.size() - CELLS_SIZE, t.cells);
    EXPECT_EQ(0, stage780TablesScan(bytes.data(), bytes.size(), &got, why, sizeof why));
    EXPECT_NE(nullptr, strstr(why, "2 places hold the texture cells")) << why;

    ASSERT_TRUE(open("twice", bytes));
    const std::string err = init(nullptr, 0);
    EXPECT_NE(std::string::npos, err.find("none taken")) << err;
    EXPECT_TRUE(screensDrawn().empty());
}

TEST_F(Stage780Finder, ThePlacesAreCachedPerDiscAndCheckedAgain) {
    const ScreenTables t = screenTables(6);
    // A search that found nothing is cached too: the next start does not search again.
    const std::string cache = dir + "/cache-none";
    ASSERT_TRUE(open("none", discPattern(S780_FILE_BYTES, 21)));
    EXPECT_NE(std::string::npos, init(cache.c_str(), 0).find("file 489")) << "the search's reason";
    close();
    const int scanned = dfScannedFiles();
    // The disc has the same name, but its module now does hold the tables. A search would find
    // them, so the refusal can only come from the cached result.
    ASSERT_TRUE(open("none", screenWithTables(t, 21)));
    EXPECT_NE(std::string::npos, init(cache.c_str(), 0).find("an earlier search of this disc"));
    EXPECT_EQ(scanned, dfScannedFiles());
    close();

    // A cached place that no longer holds the tables (the same disc tree, the
    // tables moved within the file): the file is searched again.
    const std::string moved = dir + "/cache-moved";
    ASSERT_TRUE(open("moved", screenWithTables(t, 22)));
    EXPECT_EQ("", init(moved.c_str(), 1));
    close();
    WSTAG780_clearScreenTables();
    // Another seed draws new offsets for both tables, while the disc name stays the same.
    ASSERT_TRUE(open("moved", screenWithTables(t, 23)));
    EXPECT_EQ("", init(moved.c_str(), 1));
    EXPECT_GT(dfScannedFiles(), scanned);
    EXPECT_EQ(40u, screensDrawn().size());
}

TEST_F(Stage780Finder, AModuleFileMissingFromTheTableIsNamed) {
    ASSERT_TRUE(open("nofile", screenWithTables(screenTables(7), 3)));
    // Done after opening, because open writes the file table itself. The module is still on the
    // disc, but with every sector and count at zero nothing leads to it.
    fileTableSetData(std::vector<int32_t>(FILE_COUNT).data(), std::vector<uint16_t>(FILE_COUNT).data());
    EXPECT_NE(std::string::npos, init(nullptr, 0).find("file 489 is not on the disc"));
}

}  // namespace
