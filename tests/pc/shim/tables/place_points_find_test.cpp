// The place-point lists on the player's disc: found inside the stage's own
// file wherever the array, the entries and the points lie, read back whole; a
// changed telling point, a short chain or a missing key refuses the list; two
// copies are refused; a copy in another file is not looked at; a disc of
// noise has none, and a found list joins its stage's supplied row.
#include "pc/place_points_find.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/file.h"
#include "field/field_data.h"
#include "field/stage_story.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "fixtures/stage/place_lists.h"
#include "pc/data_report.h"
#include "pc/field_data_files.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Looks only at the first b.size() rows of a, so a must hold that many; a longer list would still
// pass, which is why the size is checked separately for stage 641. Rows are compared as raw bytes.
bool placeSameRows(const StagePlaceRow* a, const std::vector<StagePlaceRow>& b) {
    for (size_t i = 0; i < b.size(); i++)
        if (memcmp(&a[i], &b[i], sizeof b[i])) return false;
    return true;
}

// Each test puts place lists into stage files with placeFixPutList, opens them as a disc, runs
// pcPlacePointsInit and asks pcFoundPlacePoints for the result. The file table, the report and the
// field data are global, so they are saved or cleared around each test.
class PlacePointsFind : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dir = discTempDir("place_points_find"); }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        oldSectors.assign(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
        oldCounts.assign(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
        dataReportReset();
        // The search looks for a list in the file its stage's table names, so open() must place
        // the test files under these same numbers.
        file641 = ppTable(641)->inFile;
        file965 = ppTable(965)->inFile;
    }
    void TearDown() override {
        finderDiscClose();
        dataReportReset();
        fieldDataClear();
        fileTableSetData(oldSectors.data(), oldCounts.data());
    }
    // A disc with stage 641's file, stage 965's and another file.
    void open(const std::string& name, const Bytes& f641, const Bytes& f965, const Bytes& other) {
        DiscImage img;
        ASSERT_TRUE(finderDiscOpen(dir, name,
                                   {discFile("AAA/STG/S641.BIN", f641), discFile("AAA/STG/S965.BIN", f965),
                                    discFile("AAA/STG/OTHER.BIN", other)},
                                   &img));
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        sectors[file641] = (int32_t)img.placed["AAA/STG/S641.BIN"].lba;
        sectors[file965] = (int32_t)img.placed["AAA/STG/S965.BIN"].lba;
        // The third file gets a number of its own, 1300, so it can be reached through the file
        // table but belongs to neither stage.
        sectors[1300] = (int32_t)img.placed["AAA/STG/OTHER.BIN"].lba;
        counts[file641] = counts[file965] = counts[1300] = 1;
        fileTableSetData(sectors.data(), counts.data());
    }
    static std::string dir;
    std::vector<int32_t> oldSectors;
    std::vector<uint16_t> oldCounts;
    int32_t file641 = -1, file965 = -1;
};
std::string PlacePointsFind::dir;

TEST_F(PlacePointsFind, EachListIsFoundInItsStagesFileWhereverItLies) {
    // The number is also written out in the refusal test's expected text ("searched in file
    // 1475"), so a change in the stage tables shows up here first.
    ASSERT_EQ(1475, file641) << "the stage tables name stage 641's file";
    ASSERT_GT(file965, 0);
    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 3; round++) {
        Bytes f641 = discPattern(20000, 30 + (uint32_t)round);
        // Offsets are multiples of 4, at most 1996 above their base: the list starts in 0 to 1996,
        // the entries in 4000 to 5996 and the points in 8000 to 9996. That leaves each of the
        // first two at least 2004 bytes before the next begins, so the pieces cannot overwrite one
        // another.
        const size_t list = 4 * (rng() % 500), entries = 4000 + 4 * (rng() % 500), points = 8000 + 4 * (rng() % 500);
        placeFixPutList(f641, placeFixRows641(), 4, list, entries, points);
        Bytes f965 = discPattern(12000, 50 + (uint32_t)round);
        // Here the list lies behind its entries (0 to 1996) and its points (3000 to 4996), so a
        // search that expects the array to come first would fail.
        const size_t list965 = 6000 + 4 * (rng() % 500);
        placeFixPutList(f965, placeFixRows965(), 3, list965, 4 * (rng() % 500), 3000 + 4 * (rng() % 500));
        // A copy outside the stage's file is not looked at.
        Bytes other = discPattern(20000, 70);
        // This copy is faultless. If it were searched, stage 641's list would lie in two places
        // and be refused.
        placeFixPutList(other, placeFixRows641(), 4, 0, 4000, 8000);
        open("good" + std::to_string(round), f641, f965, other);
        const std::string at = "offsets " + std::to_string(list) + ", " + std::to_string(entries) + ", " +
                               std::to_string(points);
        pcPlacePointsInit(nullptr);
        size_t size = 0;
        const StagePlaceRow* got = pcFoundPlacePoints(641, &size);
        ASSERT_NE(nullptr, got) << at << ": " << dataReportLines(DATA_MISSING);
        // Stage 641 has nine entries of four points, read back as 36 flat rows.
        ASSERT_EQ(36 * sizeof(StagePlaceRow), size);
        EXPECT_TRUE(placeSameRows(got, placeFixRows641())) << at;
        got = pcFoundPlacePoints(965, &size);
        ASSERT_NE(nullptr, got) << dataReportLines(DATA_MISSING);
        EXPECT_TRUE(placeSameRows(got, placeFixRows965()));
        char line[96];
        // The reported offset is that of the list array, not of the entries or points it leads to.
        snprintf(line, sizeof line, "WSTAG641_placePoints: AAA/STG/S641.BIN, offset 0x%zx, 10 rows checked\n", list);
        EXPECT_NE(std::string::npos, dataReportLines(DATA_FOUND).find(line)) << dataReportLines(DATA_FOUND);
        EXPECT_EQ(DATA_MISSING, dataReportState("WSTAG885_placePoints")) << "its file is not on the disc";
        finderDiscClose();
        // The next round opens another disc, and lines left from this one could satisfy its
        // checks.
        dataReportReset();
    }
}

TEST_F(PlacePointsFind, AListThatBreaksAPropertyOrIsThereTwiceIsRefused) {
    // A refused list is named at its own place (where the most of it held)
    // with what failed there.
    const std::string nearest = "WSTAG641_placePoints: searched in file 1475: no place in any file has its shape; "
                                "nearest place AAA/STG/S641.BIN+0x64: ";
    struct Case {
        const char* what;
        // Changes the rows before they are written, so the list on the disc is well formed apart
        // from the one property under test.
        void (*spoil)(std::vector<StagePlaceRow>& rows);
        int copies;
        std::string reason;
    } cases[] = {
        {"a telling point moved", [](std::vector<StagePlaceRow>& r) { r[2].x = 833; }, 1,
         nearest + "stage 641: placePoints entry 1/1 point 2 differs from the stage's own"},
        {"a key of no place of the stage", [](std::vector<StagePlaceRow>& r) {
             // An entry's key is repeated on each of its four rows, so rows 8 to 11, the third
             // entry, have to change together.
             for (int k = 0; k < 4; k++) r[8 + (size_t)k].keyPlace = 2;
         }, 1, nearest},  // the fault named is that of the load address that read furthest
        {"a key twice", [](std::vector<StagePlaceRow>& r) {
             // The third entry now carries key 1/2, which another entry already has.
             for (int k = 0; k < 4; k++) r[8 + (size_t)k].keyPlaceArg = 2;
         }, 1, nearest + "stage 641: placePoints keys 1/2 twice"},
        {"a facing of 8", [](std::vector<StagePlaceRow>& r) { r[20].dir = 8; }, 1,
         nearest + "entry 5 point 0 faces 8, not 0 to 7"},
        {"two copies", [](std::vector<StagePlaceRow>&) {}, 2,
         "WSTAG641_placePoints: two places, none taken: AAA/STG/S641.BIN+0x64 and AAA/STG/S641.BIN+0x2ee0"},
    };
    for (const Case& c : cases) {
        std::vector<StagePlaceRow> rows = placeFixRows641();
        c.spoil(rows);
        // Larger than the other tests' files because the second copy's points start at 18000.
        Bytes f641 = discPattern(24000, 9);
        placeFixPutList(f641, rows, 4, 100, 4000, 8000);
        if (c.copies == 2) placeFixPutList(f641, rows, 4, 12000, 16000, 18000);
        open(std::string("spoilt-") + c.what, f641, discPattern(100, 4), discPattern(100, 5));
        pcPlacePointsInit(nullptr);
        // Starts at 1 so that the 0 expected afterwards proves the call wrote it.
        size_t size = 1;
        EXPECT_EQ(nullptr, pcFoundPlacePoints(641, &size)) << c.what;
        EXPECT_EQ(0u, size);
        const std::string lines = dataReportLines(DATA_MISSING);
        EXPECT_NE(std::string::npos, lines.find("WSTAG641_placePoints: ")) << lines;
        EXPECT_NE(std::string::npos, lines.find(c.reason)) << c.what << ": " << lines;
        finderDiscClose();
        dataReportReset();
    }
}

// Calls ppRowsAt directly on bytes in memory, with the list's offset given, so each fault is met
// without a disc or a search.
TEST_F(PlacePointsFind, TheRowsAtAPlaceSayWhatFailed) {
    Bytes f = discPattern(16000, 3);
    std::vector<StagePlaceRow> rows = placeFixRows641();
    rows[2].x = 833;
    placeFixPutList(f, rows, 4, 0, 4000, 8000);
    std::vector<StagePlaceRow> out;
    char why[160];
    EXPECT_EQ(0, ppRowsAt(stagePlaceList(641), f.data(), f.size(), 0, &out, why, sizeof why));
    EXPECT_NE(nullptr, strstr(why, "stage 641: placePoints entry 1/1 point 2 differs from the stage's own")) << why;
    // The points before the faulty one were good, but a refused list must not hand back part of
    // its rows.
    EXPECT_TRUE(out.empty());
    rows = placeFixRows641();
    // Writing the sound rows to the same offsets undoes the moved point, so the next fault is the
    // only one in the list.
    placeFixPutList(f, rows, 4, 0, 4000, 8000);
    // Points are 16 bytes each, so this is point 6, counted from 0: the third point of entry 1,
    // whose points are 4 to 7. Its last word, at 8108, is set to zero.
    placeFixPut(f, 8000 + 16 * 6 + 12, 0, 4);  // entry 1's chain ends after two points
    // Cleared so that the message from the call above cannot pass for a new one.
    why[0] = 0;
    EXPECT_EQ(0, ppRowsAt(stagePlaceList(641), f.data(), f.size(), 0, &out, why, sizeof why));
    EXPECT_NE(0, why[0]) << "a fault is named (that of the load address that read furthest)";
    EXPECT_TRUE(out.empty());
    // Only 10 of the 16000 bytes follow this offset, so the read must stop at the file's end and
    // say so.
    EXPECT_EQ(0, ppRowsAt(stagePlaceList(641), f.data(), f.size(), 15990, &out, why, sizeof why));
    EXPECT_NE(nullptr, strstr(why, "the file ends inside the list")) << why;
}

TEST_F(PlacePointsFind, ADiscOfNoiseHasNoneAndTheRunGoesOn) {
    open("noise", discPattern(30000, 11), discPattern(30000, 12), discPattern(3000, 13));
    pcPlacePointsInit(nullptr);
    // Stages 641 and 965 have files full of noise, while open() gives stage 885's file no sector.
    // Each must come back as null and be reported missing.
    for (int stage : {641, 965, 885, 636}) {
        size_t size = 1;
        EXPECT_EQ(nullptr, pcFoundPlacePoints(stage, &size)) << stage;
        EXPECT_EQ(DATA_MISSING, dataReportState(("WSTAG" + std::to_string(stage) + "_placePoints").c_str()));
    }
}

TEST_F(PlacePointsFind, AFoundListJoinsItsStagesSuppliedRow) {
    Bytes f641 = discPattern(20000, 21);
    placeFixPutList(f641, placeFixRows641(), 4, 400, 4000, 8000);
    open("joined", f641, discPattern(100, 4), discPattern(100, 5));
    // Has to run before pcFieldDataInit, which can only join a list that has already been found.
    pcPlacePointsInit(nullptr);
    const std::string data = dir + "/data-joined";
    mkdir(data.c_str(), 0755);
    mkdir((data + "/field").c_str(), 0755);
    FILE* f = fopen((data + "/field/stage_rows.txt").c_str(), "w");
    // The supplied row is for stage 641 and the list comes from the disc, so the stage's data is
    // complete only when the two are brought together.
    fputs("641 218 1400 1401 0 1399 300 400 10 0:1,7:2\n", f);
    fclose(f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, pcFieldDataInit(data.c_str()));
    testing::internal::GetCapturedStderr();
    const FieldStageData* s = fieldDataStage(641);
    ASSERT_NE(nullptr, s) << dataReportLines(DATA_MISSING);
    // The size is that of all 36 rows, which shows the disc's list reached the stage whole.
    EXPECT_EQ(36 * sizeof(StagePlaceRow), s->sizes[FL_PLACE_POINTS]);
}

}  // namespace
