// The field overlay's tables on the player's disc: the stage table pins the
// overlay, the actor kinds' animation entries are found there by naming field
// sprite archives and entries inside them, the partners' archive names follow;
// the area names are found wherever they lie, their area and place bytes held
// to the entries of the name text files; a property that fails refuses the
// table with its reason, two copies are refused, and a copy outside the
// pinned overlay is never looked at.
#include "pc/field_find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/file.h"
#include "field/field_mode.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "pc/data_report.h"
#include "pc/images.h"
#include "pc/plog.h"
#include "shared/le_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
enum { ARCHIVES = 10, FIND_OVERLAY = 1200, FIND_OTHER = 1201, FIRST_ARCHIVE = 900 };
// The name text files: English (files 171 and 185) and French (172 and 186),
// the French with fewer entries, which bound every row.
enum { AREA_EN = 171, PLACE_EN = 185, AREA_FR = 172, PLACE_FR = 186 };
enum { AREAS_EN = 60, PLACES_EN = 90, AREAS_FR = 50, PLACES_FR = 80 };

// A field sprite archive of n entries of 4 bytes each.
Bytes archive(int n) {
    Bytes b((size_t)n * 8, 0x11);
    leSet32(&b[0], (uint32_t)n * 4);
    for (int i = 1; i < n; i++) leSet32(&b[(size_t)i * 4], (uint32_t)(n * 4 + i * 4));
    return b;
}
int entriesOf(int a) { return 3 + a; }  // archive a (file FIRST_ARCHIVE + a) has 3 + a entries

// Kinds 3-10 name archives 0-7, every fifth other kind archive 9, the rest none.
std::vector<uint32_t> entries() {
    std::vector<uint32_t> v(FIELD_ACTOR_KINDS, 0);
    for (int p = 0; p < 8; p++) v[(size_t)(3 + p)] = (uint32_t)(FIRST_ARCHIVE + p) << 16 | (uint32_t)(p % 3);
    for (int k = 20; k < FIELD_ACTOR_KINDS; k += 5) v[(size_t)k] = (uint32_t)(FIRST_ARCHIVE + 9) << 16 | 11;
    return v;
}
void putEntries(Bytes& b, size_t at, const std::vector<uint32_t>& v) {
    for (size_t k = 0; k < v.size(); k++) leSet32(&b[at + 4 * k], v[k]);
}
// A text file of n entries: the count, the offsets, then empty strings.
Bytes textFile(int n) {
    Bytes b(4 + 8 * (size_t)n, 0);
    leSet32(&b[0], (uint32_t)n);
    for (int i = 0; i < n; i++) leSet32(&b[4 + 4 * (size_t)i], (uint32_t)(4 + 4 * n + 4 * i));
    return b;
}

// The area names: every field mode once in a shuffled order, areas and
// places within the French files' entries, then the closing mode 0.
Bytes areaNames(uint32_t seed) {
    std::vector<int> modes;
    for (int m = 0x200; m <= 0x2EE; m++) modes.push_back(m);
    std::mt19937 rng(seed);
    std::shuffle(modes.begin(), modes.end(), rng);
    Bytes b(4 * AREA_NAME_ROWS, 0);
    for (size_t r = 0; r < modes.size(); r++) {
        b[4 * r] = (uint8_t)(rng() % AREAS_FR);
        b[4 * r + 1] = (uint8_t)(rng() % PLACES_FR);
        b[4 * r + 2] = (uint8_t)modes[r];
        b[4 * r + 3] = (uint8_t)(modes[r] >> 8);
    }
    return b;
}
void putBytes(Bytes& b, size_t at, const Bytes& what) { std::copy(what.begin(), what.end(), b.begin() + (long)at); }

void putStages(Bytes& b, size_t at) {
    for (int r = 0; r <= FIELD_STAGE_ROWS; r++) {
        const size_t row = at + (size_t)r * FIELD_STAGE_DISC_ROW;
        leSet32(&b[row], r < FIELD_STAGE_ROWS ? (uint32_t)FIELDSTG_stages[r].mode : 0);
        leSet32(&b[row + 4], r < FIELD_STAGE_ROWS ? (uint32_t)FIELDSTG_stages[r].file : 0);
        leSet32(&b[row + 8], r < FIELD_STAGE_ROWS ? 0x80100000u + 0x40u * (uint32_t)r : 0);
    }
}

class FieldFind : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dir = discTempDir("field_find"); }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        oldSectors.assign(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
        oldCounts.assign(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
        dataReportReset();
    }
    void TearDown() override {
        finderDiscClose();
        memset(FIELDSTG_areaNames, 0, sizeof FIELDSTG_areaNames);
        pcFieldTablesInit(nullptr);  // no disc: nothing found, nothing pinned
        sprSetPartnerFiles(nullptr);
        dataReportReset();
        fileTableSetData(oldSectors.data(), oldCounts.data());
    }
    // A disc with the archives, the overlay (file 1200) and another file (1201).
    // With names, the name text files of two languages too.
    void open(const std::string& name, const Bytes& overlay, const Bytes& other, bool names = false) {
        std::vector<DiscEntry> files;
        for (int a = 0; a < ARCHIVES; a++)
            files.push_back(discFile("AAA/DAT/FIELD/SPRT/P" + std::to_string(a) + ".BIN", archive(entriesOf(a))));
        files.push_back(discFile("AAA/OVL/FIELD.BIN", overlay));
        files.push_back(discFile("AAA/OVL/OTHER.BIN", other));
        const struct {
            int32_t file;
            const char* path;
            int entries;
        } texts[] = {{AREA_EN, "AAA/TXT/ESSTAREA.BIN", AREAS_EN},
                     {PLACE_EN, "AAA/TXT/ESSTNAME.BIN", PLACES_EN},
                     {AREA_FR, "AAA/TXT/FSSTAREA.BIN", AREAS_FR},
                     {PLACE_FR, "AAA/TXT/FSSTNAME.BIN", PLACES_FR}};
        if (names)
            for (const auto& t : texts) files.push_back(discFile(t.path, textFile(t.entries)));
        DiscImage img;
        ASSERT_TRUE(finderDiscOpen(dir, name, files, &img));
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        for (int a = 0; a < ARCHIVES; a++)
            sectors[FIRST_ARCHIVE + a] = (int32_t)img.placed["AAA/DAT/FIELD/SPRT/P" + std::to_string(a) + ".BIN"].lba;
        sectors[FIND_OVERLAY] = (int32_t)img.placed["AAA/OVL/FIELD.BIN"].lba;
        sectors[FIND_OTHER] = (int32_t)img.placed["AAA/OVL/OTHER.BIN"].lba;
        if (names)
            for (const auto& t : texts) sectors[t.file] = (int32_t)img.placed[t.path].lba;
        for (int n = 0; n < FILE_COUNT; n++) counts[n] = sectors[n] ? 1 : 0;
        fileTableSetData(sectors.data(), counts.data());
    }
    static std::string dir;
    std::vector<int32_t> oldSectors;
    std::vector<uint16_t> oldCounts;
};
std::string FieldFind::dir;

TEST_F(FieldFind, EntriesAreFoundInThePinnedOverlayAndNameThePartnersArchives) {
    std::mt19937 rng(71);
    for (int round = 0; round < 3; round++) {
        Bytes overlay = discPattern(60000, 10 + (uint32_t)round);
        const size_t stagesAt = 4 * (rng() % 2000);
        const size_t entriesAt = 12000 + 4 * (rng() % 8000);
        putStages(overlay, stagesAt);
        putEntries(overlay, entriesAt, entries());
        // A copy outside the overlay is not looked at once the overlay is pinned.
        Bytes other = discPattern(9000, 30);
        putEntries(other, 400, entries());
        open("good" + std::to_string(round), overlay, other);
        pcFieldTablesInit(nullptr);
        EXPECT_EQ(FIND_OVERLAY, pcFieldOverlayFile()) << round;
        ASSERT_NE(nullptr, pcFoundFileEntries()) << round << ": " << dataReportMissing();
        EXPECT_EQ(entries()[25], (uint32_t)pcFoundFileEntries()[25]);
        EXPECT_EQ(DATA_FOUND, dataReportState("FIELDSTG_fileEntries"));
        for (int p = 0; p < 8; p++) EXPECT_STREQ(("P" + std::to_string(p)).c_str(), sprPartnerFile(p)) << p;
        finderDiscClose();
    }
}

TEST_F(FieldFind, AFailedPropertyOrTwoCopiesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint32_t>&);
        const char* reason;  // in the report's nearest miss or in the check's refusal
    } cases[] = {
        {"a partner without an archive", [](std::vector<uint32_t>& v) { v[7] = 0; }, "kind 7 (partner 4's)"},
        {"an entry past the archive's", [](std::vector<uint32_t>& v) { v[30] = (FIRST_ARCHIVE + 2) << 16 | 5; },
         "kind 30 names entry 5 of file 902, which has 5"},
        {"a file that is no sprite archive", [](std::vector<uint32_t>& v) { v[40] = FIND_OVERLAY << 16; },
         "kind 40 names file 1200"},
    };
    static uint16_t counts[FILE_COUNT];
    Bytes overlay = discPattern(30000, 3);
    putStages(overlay, 0);
    open("spoilt", overlay, discPattern(100, 4));
    ffArchivesFromDisc(counts);
    EXPECT_EQ(3 + 9, counts[FIRST_ARCHIVE + 9]);
    EXPECT_EQ(0, counts[FIND_OVERLAY]);
    ffSetArchives(counts);
    const DfTable* t = ffFileEntriesTable();
    for (const Case& c : cases) {
        std::vector<uint32_t> v = entries();
        c.spoil(v);
        Bytes b = discPattern(8000, 9);
        putEntries(b, 800, v);
        // The place that came nearest is the table's, where the most kinds held.
        std::string nearest;
        EXPECT_TRUE(dfScan(t, b.data(), b.size(), &nearest).empty()) << c.what;
        EXPECT_EQ(0u, nearest.find("no place has its shape; nearest place +0x320: ")) << c.what << ": " << nearest;
        EXPECT_NE(std::string::npos, nearest.find(c.reason)) << c.what << ": " << nearest;
    }
    ffSetArchives(nullptr);
    finderDiscClose();

    // Two copies in the overlay: neither is taken, both places named.
    putEntries(overlay, 8000, entries());
    putEntries(overlay, 20000, entries());
    open("twice", overlay, discPattern(100, 4));
    plogSetSettings(PLOG_MODS, "data");
    testing::internal::CaptureStderr();
    pcFieldTablesInit(nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    plogSetSettings(PLOG_OFF, "");
    EXPECT_EQ(nullptr, pcFoundFileEntries());
    EXPECT_EQ(nullptr, sprPartnerFile(0));
    EXPECT_NE(std::string::npos, log.find("FIELDSTG_fileEntries: missing: two places, none taken: AAA/OVL/FIELD.BIN+0x1f40 and "
                                          "AAA/OVL/FIELD.BIN+0x4e20"))
        << log;
}

// Unpinned, the entries are found at a random place of a random file.
TEST_F(FieldFind, WithoutTheStageTableTheWholeDiscIsSearched) {
    std::random_device seed;
    Bytes files[2] = {discPattern(30000, 3), discPattern(9000, 30)};
    const int in = (int)(seed() % 2);
    const size_t at = 4 * (seed() % ((files[in].size() - 4 * FIELD_ACTOR_KINDS) / 4));
    putEntries(files[in], at, entries());
    open("unpinned", files[0], files[1]);
    pcFieldTablesInit(nullptr);
    SCOPED_TRACE("file " + std::to_string(in) + " at " + std::to_string(at));
    EXPECT_EQ(-1, pcFieldOverlayFile());
    EXPECT_EQ(DATA_MISSING, dataReportState("FIELDSTG_stages"));
    ASSERT_NE(nullptr, pcFoundFileEntries());
    EXPECT_STREQ("P7", sprPartnerFile(7));
}

// The stage table at a random place of a random file: found, and it pins
// that file; with one telling value changed, missing and the report names
// the row, byte and value; twice, neither is taken and both are named.
TEST_F(FieldFind, TheStageTableAnywhereOneValueChangedAndTwice) {
    std::random_device seed;
    const int in = (int)(seed() % 2);
    const char* const paths[2] = {"AAA/OVL/FIELD.BIN", "AAA/OVL/OTHER.BIN"};
    const size_t size = (size_t)(FIELD_STAGE_ROWS + 1) * FIELD_STAGE_DISC_ROW;
    const size_t at = 4 * (seed() % ((20000 - size) / 4));
    const std::string where = std::string(paths[in]) + " at " + std::to_string(at);
    Bytes files[2] = {discPattern(20000, 5), discPattern(20000, 6)};
    putStages(files[in], at);
    open("stages", files[0], files[1]);
    pcFieldTablesInit(nullptr);
    EXPECT_EQ(in ? FIND_OTHER : FIND_OVERLAY, pcFieldOverlayFile()) << where;
    EXPECT_EQ(DATA_FOUND, dataReportState("FIELDSTG_stages")) << where;
    finderDiscClose();

    Bytes told[2] = {files[0], files[1]};
    const uint32_t file = (uint32_t)FIELDSTG_stages[100].file;
    leSet32(&told[in][at + 100 * FIELD_STAGE_DISC_ROW + 4], file + 1);
    dataReportReset();
    open("stages-told", told[0], told[1]);
    pcFieldTablesInit(nullptr);
    EXPECT_EQ(-1, pcFieldOverlayFile());
    char want[200];
    snprintf(want, sizeof want, "FIELDSTG_stages: nearest place %s+0x%zx: row 100 byte 4 is %u, not %u", paths[in], at,
             file + 1, file);
    std::string lines = dataReportLines(DATA_MISSING);
    EXPECT_NE(std::string::npos, lines.find(want)) << where << ": " << lines;
    finderDiscClose();

    Bytes twice[2] = {files[0], files[1]};
    putStages(twice[1 - in], 0);
    dataReportReset();
    open("stages-twice", twice[0], twice[1]);
    pcFieldTablesInit(nullptr);
    EXPECT_EQ(-1, pcFieldOverlayFile());
    EXPECT_TRUE(finderTwoPlaces(dataReportLines(DATA_MISSING), "FIELDSTG_stages", paths[in], at, paths[1 - in], 0));
}

// The area names in a random file at a random even offset, searched in every
// file (no stage table pins the overlay): found, and installed for the banner.
TEST_F(FieldFind, AreaNamesAreFoundAtAnyPlaceOfAnyFile) {
    std::mt19937 rng(169);
    for (int round = 0; round < 3; round++) {
        const Bytes names = areaNames(500 + (uint32_t)round);
        Bytes files[2] = {discPattern(30000, 60 + (uint32_t)round), discPattern(20000, 70 + (uint32_t)round)};
        const int in = (int)(rng() % 2);
        const size_t at = 2 * (rng() % ((files[in].size() - names.size()) / 2));
        putBytes(files[in], at, names);
        open("names" + std::to_string(round), files[0], files[1], true);
        pcFieldTablesInit(nullptr);
        const std::string where = "round " + std::to_string(round) + " at " + std::to_string(at);
        EXPECT_EQ(DATA_FOUND, dataReportState("FIELDSTG_areaNames")) << where << ": " << dataReportMissing();
        EXPECT_EQ(0, memcmp(FIELDSTG_areaNames, names.data(), names.size())) << where;
        finderDiscClose();
        dataReportReset();
    }
}

// One property changed: no place is taken, and the check names the row and
// the value that failed; two copies: neither is taken, both places named.
TEST_F(FieldFind, AreaNamesWithAFailedPropertyOrTwiceAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        const char* reason;
    } cases[] = {
        {"an area past the French file's entries", [](Bytes& b) { b[4 * 17] = AREAS_FR; },
         "row 17's area 50 is past the 50 entries of file 172"},
        {"a place past the English file's entries", [](Bytes& b) { b[4 * 200 + 1] = PLACES_EN; },
         "row 200's place 90 is past the 90 entries of file 185"},
        {"a mode twice", [](Bytes& b) { b[4 * 5 + 2] = b[4 * 6 + 2], b[4 * 5 + 3] = b[4 * 6 + 3]; },
         "row 6 has mode"},
        {"no closing row", [](Bytes& b) { b[4 * 239 + 2] = 1; }, "the last row has mode 0x1, not 0"},
    };
    const Bytes good = areaNames(9);
    for (const Case& c : cases) {
        Bytes names = good;
        c.spoil(names);
        Bytes overlay = discPattern(30000, 3);
        putStages(overlay, 0);
        putBytes(overlay, 12346, names);
        open(std::string("spoilt") + std::to_string(&c - cases), overlay, discPattern(100, 4), true);
        pcFieldTablesInit(nullptr);
        EXPECT_EQ(DATA_MISSING, dataReportState("FIELDSTG_areaNames")) << c.what;
        EXPECT_EQ(0, FIELDSTG_areaNames[0].mode) << c.what;
        // The report names the table's place, where the most rows held, and
        // the check that failed there.
        const std::string lines = dataReportLines(DATA_MISSING);
        const size_t line = lines.find("FIELDSTG_areaNames: searched in file 1200: no place in any file has its shape; "
                                       "nearest place AAA/OVL/FIELD.BIN+0x303a: ");
        EXPECT_NE(std::string::npos, line) << c.what << ": " << lines;
        EXPECT_NE(std::string::npos, lines.find(c.reason, line)) << c.what << ": " << lines;
        finderDiscClose();
        dataReportReset();
    }

    Bytes overlay = discPattern(30000, 3);
    putStages(overlay, 0);
    putBytes(overlay, 8000, good);
    putBytes(overlay, 20002, good);
    open("names-twice", overlay, discPattern(100, 4), true);
    plogSetSettings(PLOG_MODS, "data");
    testing::internal::CaptureStderr();
    pcFieldTablesInit(nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    plogSetSettings(PLOG_OFF, "");
    EXPECT_EQ(0, FIELDSTG_areaNames[0].mode);
    EXPECT_NE(std::string::npos, log.find("FIELDSTG_areaNames: missing: two places, none taken: AAA/OVL/FIELD.BIN+0x1f40 "
                                          "and AAA/OVL/FIELD.BIN+0x4e22"))
        << log;
}

// Without any name text file the rows' areas and places index nothing: the
// table is refused with that reason.
TEST_F(FieldFind, AreaNamesNeedTheNameFiles) {
    Bytes overlay = discPattern(30000, 3);
    putStages(overlay, 0);
    putBytes(overlay, 4000, areaNames(10));
    open("no-names", overlay, discPattern(100, 4), false);
    pcFieldTablesInit(nullptr);
    EXPECT_EQ(DATA_MISSING, dataReportState("FIELDSTG_areaNames"));
    const std::string lines = dataReportLines(DATA_MISSING);
    EXPECT_NE(std::string::npos, lines.find("nearest place AAA/OVL/FIELD.BIN+0xfa0: no area-name text file (file 169 + "
                                            "language) on the disc"))
        << lines;
}

}  // namespace
