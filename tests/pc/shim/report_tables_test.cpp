// The search for the report's reward rows and evolution lists: synthetic
// tables placed among other bytes are found, one false telling row is enough
// to refuse them, and on a disc the stat gains pin the overlay they lie in.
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

namespace {

// The bytes of a made-up file, with the offsets of its tables, next to the tables that a scan
// should find in it.
struct Synthetic : RepFixFile {
    ReportTables t;
};

void put32(uint8_t* p, int32_t v) { memcpy(p, &v, 4); }
void put16(uint8_t* p, int16_t v) { memcpy(p, &v, 2); }

// Builds the tables first and the file from them with the same seed. The assignment through the
// base type fills only the file part and leaves t as it is.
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
        // The static buffer outlives the loop pass. Without clearing it, the last seed's tables
        // would still be there when a scan finds nothing.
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
    // Subtracting 1 lowers every first value by one, giving the accepted form that starts at 9.
    // Subtracting -1 raises them, so the list starts at 11 and is refused, while the rewards are
    // still found.
    for (int shift : {1, -1}) {
        SCOPED_TRACE(shift);
        Synthetic s = make(4);
        for (int i = 0; i < RT_EVOLUTION_RECORDS; i++) {
            s.t.evolutions[i].vaskrel -= shift;
            // Changes the file as well as the expected table, so the two still agree. Records are
            // 16 bytes apart and this value is the first 32-bit one in each.
            put32(s.bytes.data() + s.evolutionsAt + (size_t)i * 16, s.t.evolutions[i].vaskrel);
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
        // Reward rows are 12 bytes, three 32-bit values: 325 * 12 + 4 is the second value of row
        // 325. Evolution records are 16 bytes, 44 to a partner, so (5 * 44 + 3) * 16 is the start
        // of partner 5's record 3.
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
        // The value at byte 14 of an evolution record is 16 bits wide. A 32-bit write there would
        // run two bytes into the next record and spoil more than the one value under test.
        if (!c.rewards && c.at % 16 == 14)
            put16(p, (int16_t)c.value);
        else
            put32(p, c.value);
        static ReportTables found;
        unsigned bits = 0;
        reportTablesScan(s.bytes.data(), s.bytes.size(), &found, &bits);
        // The damage must cost only its own table; the other one is still found.
        EXPECT_EQ(c.rewards ? (unsigned)RT_EVOLUTIONS : (unsigned)RT_REWARDS, bits);
    }
}

TEST(ReportTables, TwoCopiesAreRefused) {
    // The copy is placed after the file's end behind eight zero bytes. Two equally good places
    // leave no way to choose, so the rewards are refused, while the single evolution table is
    // still taken.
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
    // Indices in the file table under which the two overlays are registered.
    enum { OVERLAY = 1400, OTHER = 1401 };
    void SetUp() override {
        dir = discTempDir("report_pin");
        // Saves the process-wide file table, which open() replaces, so that TearDown can put it
        // back for the tests that follow.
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
    // Builds a disc with two overlay files and points the file table at the places they were
    // given. The other entries are zero, so only these two files have a place on the disc.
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
        // A random 4-byte aligned offset from 65536 to 69532, always past the first 64 KB and
        // inside the 70000 bytes, so the search cannot rely on a fixed place.
        const size_t gainsAt = 64 * 1024 + 4 * (std::random_device{}() % 1000);
        repFixPutGains(&s.bytes, gainsAt);
        // Byte 48 is row 1 byte 12, as a row has nine 32-bit values, 36 bytes. The report is
        // expected to name that spot.
        if (spoilt) put32(s.bytes.data() + gainsAt + 4 * 12, 9);  // tier 1, column 3 is 4
        // This file holds only the reward rows, so without the pin the rewards have two places and
        // the evolutions still have one.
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
        // The next pass opens another disc under the same folder and name, so the disc, the tables
        // and the report must all be back to empty first.
        finderDiscClose();
        STFGTREP_clearTables();
        dataReportReset();
    }
}

}  // namespace
