// Finding the card packs' candidate table on a disc: a synthetic table that
// begins with the first pack's rows is found wherever it lies, in whichever
// file, cached and installed; a table with one card no pack holds or one of
// the first pack's values changed is refused with the value named, and two
// copies are refused as ambiguous.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sys/stat.h>

#include "cardgame/card_shop.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "pc/cd_host.h"
#include "pc/data_report.h"
#include "pc/game_tables.h"
#include "pc/disc_finder.h"
#include "pc/pack_slots.h"
#include "pc/pfs.h"

namespace {

// Rows 6-209: cards 2-314 other than those no pack holds, from a seed.
PackSlotTable synthTable(uint32_t seed) {
    static const int32_t never[] = {7, 13, 19, 25, 31, 32, 33, 34, 35, 69, 112, 155, 198, 241};
    PackSlotTable t{};
    memcpy(t.rows, STCRDSHP_slotCards, 6 * sizeof t.rows[0]);
    std::mt19937 rng(seed);
    for (int r = 6; r < PACK_SLOT_ROWS; r++)
        for (int32_t& v : t.rows[r]) {
            do v = 2 + (int32_t)(rng() % 313);
            while (std::find(std::begin(never), std::end(never), v) != std::end(never));
        }
    return t;
}

std::vector<uint8_t> withTable(const PackSlotTable& t, size_t offset, size_t total) {
    std::vector<uint8_t> bytes = discPattern(total, 7);
    for (int r = 0; r < PACK_SLOT_ROWS; r++)
        for (int c = 0; c < PACK_SLOT_CANDIDATES; c++)
            for (int b = 0; b < 4; b++)
                bytes[offset + 4 * (r * PACK_SLOT_CANDIDATES + c) + b] = uint8_t((uint32_t)t.rows[r][c] >> (8 * b));
    return bytes;
}

class PackSlotsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memcpy(saved, STCRDSHP_slotCards, sizeof saved);
        dir = discTempDir("packs");
        std::random_device seed;
        offset = 1 + seed() % 30000;  // any byte, not only a word's
    }
    void TearDown() override {
        pfsShutdown();
        pcCdReaderClose();
        STCRDSHP_clearPackSlots();
        memcpy(STCRDSHP_slotCards, saved, sizeof saved);
        // The search's lines (the shop's tables it did not find) are this
        // start's, not the next test's.
        dataReportReset();
        discRemoveTree(dir);
    }
    bool openDisc(const std::vector<uint8_t>& exe, const char* name) {
        DiscSpec spec;
        spec.files.push_back(discFile("SYSTEM.CNF", [] {
            std::string s = discSystemCnf("SLES_000.01");
            return std::vector<uint8_t>(s.begin(), s.end());
        }()));
        spec.files.push_back(discFile("SLES_000.01", exe));
        spec.files.push_back(discFile("DATA/OTHER.BIN", discPattern(5000, 3)));
        std::string err;
        if (!discBuild(spec, dir + "/" + name, &image, &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        return pcCdReaderOpen(image.bin.c_str()) == 0 && pfsDiscOpen(pcCdDisc()) == 0;
    }
    int32_t saved[CRDSHP_CANDIDATE_ROWS][CRDSHP_CANDIDATES];
    std::string dir;
    size_t offset;
    DiscImage image;
};

TEST_F(PackSlotsTest, FoundAtAnyOffsetCachedAndInstalled) {
    PackSlotTable t = synthTable((uint32_t)offset);
    ASSERT_TRUE(openDisc(withTable(t, offset, 40000 + 13440), "a")) << "offset " << offset;
    std::string cache = dir + "/cache";
    EXPECT_EQ(1, pcPackSlotsInit(cache.c_str())) << "offset " << offset;
    EXPECT_EQ(0, memcmp(STCRDSHP_slotCards, t.rows, sizeof t.rows)) << "offset " << offset;
    EXPECT_EQ(1, STCRDSHP_packSlotsInstalled());
    struct stat st;
    EXPECT_EQ(0, stat((cache + "/find-STCRDSHP_slotCards.bin").c_str(), &st));
    // The next start takes the cached place without a search.
    STCRDSHP_clearPackSlots();
    const int scanned = dfScannedFiles();
    EXPECT_EQ(1, pcPackSlotsInit(cache.c_str()));
    EXPECT_EQ(scanned, dfScannedFiles());
    EXPECT_EQ(1, STCRDSHP_packSlotsInstalled());
    EXPECT_EQ(0, memcmp(STCRDSHP_slotCards, t.rows, sizeof t.rows));
}

TEST_F(PackSlotsTest, ANearMissIsRefusedAndPacksFallBack) {
    PackSlotTable t = synthTable(11);
    t.rows[100][5] = 69;  // a card no pack holds
    std::vector<uint8_t> exe = withTable(t, offset, 40000 + 13440);
    PackSlotTable found{};
    EXPECT_EQ(0, packSlotsScan(exe.data(), exe.size(), &found));
    char why[120] = "";
    EXPECT_EQ(0, packSlotsCheck(&t, why, sizeof why));
    EXPECT_STREQ("row 100 holds card 69, which no pack holds", why);
    ASSERT_TRUE(openDisc(exe, "b"));
    dataReportReset();
    EXPECT_EQ(0, pcPackSlotsInit(nullptr));
    const std::string log = dataReportLines(DATA_MISSING);
    dataReportReset();
    EXPECT_NE(std::string::npos, log.find("\nSTCRDSHP_slotCards: nearest place ")) << log;
    EXPECT_NE(std::string::npos, log.find("every pack draws from the first pack's slots")) << log;
    EXPECT_EQ(0, STCRDSHP_packSlotsInstalled());
    EXPECT_EQ(0, STCRDSHP_slotCards[6][0]);
}

TEST_F(PackSlotsTest, TheFirstPackAloneIsNotEnough) {
    PackSlotTable t = synthTable(12);
    std::vector<uint8_t> exe = withTable(t, 64, 64 + 13440);
    exe.resize(64 + 6 * 64);  // the first pack's rows, then the file ends
    PackSlotTable found{};
    EXPECT_EQ(0, packSlotsScan(exe.data(), exe.size(), &found));
}

// The table at a random byte of a random one of three files: found there;
// with one of the first pack's values changed: missing, the report naming the
// row, byte and value; twice: neither copy taken, both places named.
TEST_F(PackSlotsTest, AnyFileOneTellingValueAndTwoCopies) {
    const char* const paths[] = {"AAA/OVL/ONE.BIN", "AAA/OVL/TWO.BIN", "AAA/OVL/THREE.BIN"};
    const PackSlotTable t = synthTable(21);
    std::random_device seed;
    const int in = (int)(seed() % 3);
    const auto files = [&](const std::vector<uint8_t>& table, int holder) {
        std::vector<DiscEntry> v;
        for (int f = 0; f < 3; f++)
            v.push_back(discFile(paths[f], f == holder ? table : discPattern(40000 + 13440, 30 + (uint32_t)f)));
        return v;
    };
    ASSERT_TRUE(finderDiscOpen(dir, "any", files(withTable(t, offset, 40000 + 13440), in)));
    dataReportReset();
    EXPECT_EQ(1, pcPackSlotsInit(nullptr)) << paths[in] << " offset " << offset << ": " << dataReportMissing();
    EXPECT_EQ(0, memcmp(STCRDSHP_slotCards, t.rows, sizeof t.rows));
    finderDiscClose();

    PackSlotTable spoilt = t;
    spoilt.rows[3][5] = 999;
    ASSERT_TRUE(finderDiscOpen(dir, "told", files(withTable(spoilt, offset, 40000 + 13440), in)));
    dataReportReset();
    EXPECT_EQ(0, pcPackSlotsInit(nullptr));
    std::string log = dataReportLines(DATA_MISSING);
    char want[160];
    snprintf(want, sizeof want, "STCRDSHP_slotCards: nearest place %s+0x%zx: row 3 byte 20 is 999, not %d", paths[in],
             offset, STCRDSHP_slotCards[3][5]);
    EXPECT_NE(std::string::npos, log.find(want)) << log;
    finderDiscClose();

    std::vector<DiscEntry> twice = files(withTable(t, offset, 40000 + 13440), in);
    twice[(size_t)(in + 1) % 3].data = withTable(t, 77, 40000 + 13440);
    ASSERT_TRUE(finderDiscOpen(dir, "twice", twice));
    dataReportReset();
    EXPECT_EQ(0, pcPackSlotsInit(nullptr));
    log = dataReportLines(DATA_MISSING);
    EXPECT_NE(std::string::npos, log.find("STCRDSHP_slotCards: two places, none taken: ")) << log;
    EXPECT_NE(std::string::npos, log.find(std::string(paths[(in + 1) % 3]) + "+0x4d")) << log;
    EXPECT_EQ(0, STCRDSHP_packSlotsInstalled());
    finderDiscClose();
    dataReportReset();
}

}  // namespace
