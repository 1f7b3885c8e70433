// The search for the report's reward rows and evolution lists: synthetic
// tables placed among other bytes are found, one false telling row is enough
// to refuse them, on a disc the report names what failed where, and the stat
// gains pin the overlay they lie in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "fixtures/report_tables.h"
#include "pc/data_report.h"
#include "pc/report_tables.h"
#include "shared/le_bytes.h"

namespace {

struct Synthetic : RepFixFile {
    ReportTables t;
};

Synthetic make(uint32_t seed) {
    Synthetic s{};
    s.t = repFixTables(seed);
    static_cast<RepFixFile&>(s) = repFixFile(s.t, seed);
    return s;
}

TEST(ReportTables, SyntheticTablesAreFoundWhereverTheyLie) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Synthetic s = make(seed);
        static ReportTables found;
        memset(&found, 0, sizeof found);
        unsigned bits = 0;
        reportTablesScan(s.bytes.data(), s.bytes.size(), &found, &bits);
        ASSERT_EQ((unsigned)RT_ALL, bits) << seed;
        EXPECT_EQ(0, memcmp(found.rewards, s.t.rewards, sizeof found.rewards));
        EXPECT_EQ(0, memcmp(found.evolutions, s.t.evolutions, sizeof found.evolutions));
    }
}

// The first record's "row 9" may be stored as 9 rather than 10: lists that
// name 9-52 are found too, and a first value of 11 is not the game's.
TEST(ReportTables, TheFirstFormMayBeRowNineOrTen) {
    for (int shift : {1, -1}) {
        SCOPED_TRACE(shift);
        Synthetic s = make(4);
        for (int i = 0; i < RT_EVOLUTION_RECORDS; i++) {
            s.t.evolutions[i].vaskrel -= shift;
            leSet32(s.bytes.data() + s.evolutionsAt + (size_t)i * 16, s.t.evolutions[i].vaskrel);
        }
        static ReportTables found;
        memset(&found, 0, sizeof found);
        unsigned bits = 0;
        reportTablesScan(s.bytes.data(), s.bytes.size(), &found, &bits);
        if (shift > 0) {
            ASSERT_EQ((unsigned)RT_ALL, bits);
            EXPECT_EQ(0, memcmp(found.evolutions, s.t.evolutions, sizeof found.evolutions));
        } else {
            EXPECT_EQ((unsigned)RT_REWARDS, bits);
        }
    }
}

TEST(ReportTables, OneFalseTellingRowRefusesTheTable) {
    struct Case {
        const char* name;
        size_t at;  // byte offset from the table's start
        int32_t value;
        bool rewards;
    } cases[] = {
        {"row 325's experience", 325 * 12 + 4, 5, true},
        {"row 262 not the largest money", 100 * 12 + 8, 5476, true},
        {"row 0 not empty", 0, 1, true},
        {"partner 0's first level", 14, 6, false},
        {"partner 5's order", (5 * 44 + 3) * 16, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Synthetic s = make(7);
        uint8_t* p = s.bytes.data() + (c.rewards ? s.rewardsAt : s.evolutionsAt) + c.at;
        if (!c.rewards && c.at % 16 == 14)
            leSet16(p, (int16_t)c.value);
        else
            leSet32(p, c.value);
        static ReportTables found;
        unsigned bits = 0;
        reportTablesScan(s.bytes.data(), s.bytes.size(), &found, &bits);
        EXPECT_EQ(c.rewards ? (unsigned)RT_EVOLUTIONS : (unsigned)RT_REWARDS, bits);
    }
}

TEST(ReportTables, TwoCopiesAreRefused) {
    Synthetic s = make(9);
    const size_t rewardBytes = REPORT_REWARD_ROWS * 12;
    std::vector<uint8_t> copy(s.bytes.begin() + (long)s.rewardsAt, s.bytes.begin() + (long)(s.rewardsAt + rewardBytes));
    s.bytes.insert(s.bytes.end(), 8, 0);
    s.bytes.insert(s.bytes.end(), copy.begin(), copy.end());
    static ReportTables found;
    unsigned bits = 0;
    reportTablesScan(s.bytes.data(), s.bytes.size(), &found, &bits);
    EXPECT_EQ((unsigned)RT_EVOLUTIONS, bits);
}

}  // namespace

namespace {

// On a disc the stat gains pin the report's overlay: a copy of the rewards in
// another file is not looked at; without the pin both copies are seen and
// refused, and the report says why the pin failed.
class ReportPin : public ::testing::Test {
  protected:
    enum { OVERLAY = 1400, OTHER = 1401 };
    void SetUp() override {
        dir = discTempDir("report_pin");
        oldSectors.assign(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
        oldCounts.assign(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
        dataReportReset();
    }
    void TearDown() override {
        finderDiscClose();
        STFGTREP_clearTables();
        dataReportReset();
        fileTableSetData(oldSectors.data(), oldCounts.data());
        discRemoveTree(dir);
    }
    void open(const std::vector<uint8_t>& overlay, const std::vector<uint8_t>& other) {
        DiscImage img;
        ASSERT_TRUE(finderDiscOpen(dir, "disc", {discFile("AAA/OVL/REP.BIN", overlay), discFile("AAA/OVL/X.BIN", other)},
                                   &img));
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        sectors[OVERLAY] = (int32_t)img.placed["AAA/OVL/REP.BIN"].lba;
        sectors[OTHER] = (int32_t)img.placed["AAA/OVL/X.BIN"].lba;
        counts[OVERLAY] = counts[OTHER] = 1;
        fileTableSetData(sectors.data(), counts.data());
    }
    std::string dir;
    std::vector<int32_t> oldSectors;
    std::vector<uint16_t> oldCounts;
};

TEST_F(ReportPin, TheStatGainsPinTheOverlay) {
    for (bool spoilt : {false, true}) {
        SCOPED_TRACE(spoilt ? "a stat gain changed" : "the stat gains whole");
        Synthetic s = make(21);
        s.bytes.resize(70000);
        const size_t gainsAt = 64 * 1024 + 4 * (std::random_device{}() % 1000);
        repFixPutGains(&s.bytes, gainsAt);
        if (spoilt) leSet32(s.bytes.data() + gainsAt + 4 * 12, 9);  // tier 1, column 3 is 4
        std::vector<uint8_t> other(s.bytes.begin() + (long)s.rewardsAt,
                                   s.bytes.begin() + (long)(s.rewardsAt + 12 * REPORT_REWARD_ROWS));
        open(s.bytes, other);
        const unsigned bits = pcReportTablesInit(nullptr);
        EXPECT_EQ(spoilt ? (unsigned)RT_EVOLUTIONS : (unsigned)RT_ALL, bits);
        EXPECT_EQ(spoilt ? DATA_MISSING : DATA_FOUND, dataReportState("STFGTREP_statGains"));
        const std::string lines = dataReportLines(DATA_MISSING);
        if (spoilt) {
            EXPECT_NE(std::string::npos, lines.find("row 1 byte 12 is 9, not 4")) << lines;
            EXPECT_NE(std::string::npos, lines.find("STFGTREP_rewards: two places, none taken")) << lines;
        } else {
            EXPECT_EQ("", lines);
        }
        finderDiscClose();
        STFGTREP_clearTables();
        dataReportReset();
    }
}

// The stat gains at a random place of a random one of the two files: found;
// a copy in the other file: neither taken, both places named.
TEST_F(ReportPin, TheStatGainsInAnyFileOrTwice) {
    std::random_device seed;
    const int in = (int)(seed() % 2);
    const size_t at = 4 * (seed() % 4000);
    std::vector<uint8_t> files[2] = {discPattern(20000, 50), discPattern(20000, 51)};
    repFixPutGains(&files[in], at);
    open(files[0], files[1]);
    pcReportTablesInit(nullptr);
    EXPECT_EQ(DATA_FOUND, dataReportState("STFGTREP_statGains")) << in << " at " << at;
    finderDiscClose();
    STFGTREP_clearTables();
    dataReportReset();

    repFixPutGains(&files[1 - in], 16000);
    open(files[0], files[1]);
    pcReportTablesInit(nullptr);
    const char* const paths[2] = {"AAA/OVL/REP.BIN", "AAA/OVL/X.BIN"};
    EXPECT_TRUE(finderTwoPlaces(dataReportLines(DATA_MISSING), "STFGTREP_statGains", paths[in], at, paths[1 - in], 16000));
}

}  // namespace

namespace {

// Each table at a random 4-byte place of a random one of three disc files
// among random bytes (no stat gains pin the overlay, so every file is
// searched): found; with a telling value or a property changed, missing and
// the report names the row, byte and value or the property at the place
// that came nearest; in two files, refused with both places named.
class ReportAnyFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = discTempDir("report_any");
        dataReportReset();
    }
    void TearDown() override {
        finderDiscClose();
        STFGTREP_clearTables();
        dataReportReset();
        discRemoveTree(dir);
    }
    // Starts on a disc with `holder` as file `in` of three and `second` (may
    // be null) as the next one; the report's lines of missing tables.
    std::string start(const std::string& name, const std::vector<uint8_t>& holder, int in,
                      const std::vector<uint8_t>* second, unsigned* bits) {
        std::vector<DiscEntry> files;
        for (int f = 0; f < 3; f++)
            files.push_back(discFile(kPaths[f], f == in                           ? holder
                                                : second && f == (in + 1) % 3 ? *second
                                                                              : discPattern(70000, 60 + (uint32_t)f)));
        EXPECT_TRUE(finderDiscOpen(dir, name, files));
        dataReportReset();
        STFGTREP_clearTables();
        *bits = pcReportTablesInit(nullptr);
        finderDiscClose();
        return dataReportLines(DATA_MISSING);
    }
    static constexpr const char* kPaths[3] = {"AAA/OVL/ONE.BIN", "AAA/OVL/TWO.BIN", "AAA/OVL/THREE.BIN"};
    std::string dir;
};

TEST_F(ReportAnyFile, FoundAnywhereOneValueChangedNamedAndTwoCopiesRefused) {
    std::random_device seed;
    const int in = (int)(seed() % 3);
    const uint32_t drawn = seed();
    const Synthetic s = make(drawn);
    const std::string where = std::string(kPaths[in]) + " seed " + std::to_string(drawn);
    unsigned bits = 0;
    std::string lines = start("found", s.bytes, in, nullptr, &bits);
    EXPECT_EQ((unsigned)RT_ALL, bits) << where << ": " << lines;
    EXPECT_EQ(DATA_FOUND, dataReportState("STFGTREP_evolutionLists")) << where;

    struct Case {
        const char* what;
        bool rewards;
        size_t at;  // the byte changed, from the table's start
        int width;
        uint32_t value;
        const char* reason;  // after "<table>: nearest place <file>+0x<place>: "
    } cases[] = {
        {"reward row 325's experience", true, 325 * 12 + 4, 4, 5, "row 325 byte 4 is 5, not 4"},
        {"reward row 1's money", true, 1 * 12 + 8, 4, 241, "row 1 byte 8 is 241, not 240"},
        {"reward row 0 not empty", true, 0, 4, 1, "row 0 byte 0 is 1, not 0"},
        {"reward row 100 past row 262's money", true, 100 * 12 + 8, 4, 5476,
         "reward row 100 gives more than row 262"},
        {"partner 0's first level", false, 14, 2, 6, "row 0 byte 14 is 6, not 5"},
        {"partner 0's first stat", false, 12, 2, 8, "row 0 byte 12 is 8, not 7"},
        {"partner 0's first need", false, 4, 4, 3, "row 0 byte 4 is 3, not 0"},
        {"partner 5's order", false, (5 * 44 + 3) * 16, 4, 10, "partner 5's evolution 3 is out of order"},
        {"a form past row 53", false, 7 * 16, 4, 54, "evolution 7 names row value 54"},
    };
    for (const Case& c : cases) {
        Synthetic bad = make(drawn);
        const size_t table = c.rewards ? bad.rewardsAt : bad.evolutionsAt;
        uint8_t* p = bad.bytes.data() + table + c.at;
        for (int b = 0; b < c.width; b++) p[b] = (uint8_t)(c.value >> (8 * b));
        lines = start("told", bad.bytes, in, nullptr, &bits);
        EXPECT_EQ(c.rewards ? (unsigned)RT_EVOLUTIONS : (unsigned)RT_REWARDS, bits) << c.what;
        char want[256];
        snprintf(want, sizeof want, "%s: nearest place %s+0x%zx: %s",
                 c.rewards ? "STFGTREP_rewards" : "STFGTREP_evolutionLists", kPaths[in], table, c.reason);
        EXPECT_NE(std::string::npos, lines.find(want)) << c.what << ", " << where << ": " << lines;
    }

    // A second copy of each table in the next file: neither is taken, both named.
    lines = start("twice", s.bytes, in, &s.bytes, &bits);
    EXPECT_EQ(0u, bits) << lines;
    const char* const next = kPaths[(in + 1) % 3];
    EXPECT_TRUE(finderTwoPlaces(lines, "STFGTREP_rewards", kPaths[in], s.rewardsAt, next, s.rewardsAt));
    EXPECT_TRUE(finderTwoPlaces(lines, "STFGTREP_evolutionLists", kPaths[in], s.evolutionsAt, next, s.evolutionsAt));
}

}  // namespace
