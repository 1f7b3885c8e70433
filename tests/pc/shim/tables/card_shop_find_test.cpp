// The card shop's overlay on the player's disc: the price list pins it, the
// candidates and the pack table are found inside it wherever they lie, a
// changed item or slot refuses the pack table with the reason, two copies are
// refused, and without the price list every file is searched.
#include "pc/card_shop_find.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cardgame/card_shop.h"
#include "engine/file.h"
#include "fixtures/disc_builder.h"
#include "fixtures/finder_disc.h"
#include "pc/data_report.h"
#include "pc/pack_slots.h"

namespace {

using Bytes = std::vector<uint8_t>;
enum { OVERLAY = 1300, OTHER = 1301, PACK_BYTES = 36 * 28, SLOT_BYTES = 210 * 64 };
const uint32_t kShopBase = 0x80123400u;  // where the candidate table lies in the console's memory

void putShop(Bytes& b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; i++) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}
void putPrices(Bytes& b, size_t at) {
    for (int r = 0; r <= CRDSHP_PRICES; r++) {
        putShop(b, at + 4 * (size_t)r, (uint16_t)STCRDSHP_prices[r].card, 2);
        putShop(b, at + 4 * (size_t)r + 2, (uint16_t)STCRDSHP_prices[r].price, 2);
    }
}
// Pack 0's rows, then cards 36-65, which any pack may hold.
int32_t candidate(int r, int c) { return r < 6 ? STCRDSHP_slotCards[r][c] : 36 + (r + c) % 30; }
void putSlots(Bytes& b, size_t at) {
    for (int r = 0; r < 210; r++)
        for (int c = 0; c < 16; c++) putShop(b, at + 64 * (size_t)r + 4 * (size_t)c, (uint32_t)candidate(r, c), 4);
}
void putPacks(Bytes& b, size_t at) {
    for (int p = 0; p <= 35; p++) {
        putShop(b, at + 28 * (size_t)p, p == 0 ? 91 : p < 35 ? 360 + (uint32_t)p : 0, 4);
        for (int s = 0; s < 6; s++)
            putShop(b, at + 28 * (size_t)p + 4 + 4 * (size_t)s, p < 35 ? kShopBase + 64 * (uint32_t)(6 * p + s) : 0, 4);
    }
}

class CardShopFind : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { dir = discTempDir("card_shop_find"); }
    static void TearDownTestSuite() { discRemoveTree(dir); }
    void SetUp() override {
        oldSectors.assign(FILE_SECTORS, FILE_SECTORS + FILE_COUNT);
        oldCounts.assign(FILE_SECTOR_COUNTS, FILE_SECTOR_COUNTS + FILE_COUNT);
        memcpy(savedSlots, STCRDSHP_slotCards, sizeof savedSlots);
        dataReportReset();
    }
    void TearDown() override {
        finderDiscClose();
        STCRDSHP_clearPackSlots();
        memcpy(STCRDSHP_slotCards, savedSlots, sizeof savedSlots);
        dataReportReset();
        fileTableSetData(oldSectors.data(), oldCounts.data());
    }
    // A disc with the overlay (file 1300) and another file (1301).
    void open(const std::string& name, const Bytes& overlay, const Bytes& other) {
        DiscImage img;
        ASSERT_TRUE(finderDiscOpen(dir, name,
                                   {discFile("AAA/OVL/SHOP.BIN", overlay), discFile("AAA/OVL/OTHER.BIN", other)}, &img));
        std::vector<int32_t> sectors(FILE_COUNT, 0);
        std::vector<uint16_t> counts(FILE_COUNT, 0);
        sectors[OVERLAY] = (int32_t)img.placed["AAA/OVL/SHOP.BIN"].lba;
        sectors[OTHER] = (int32_t)img.placed["AAA/OVL/OTHER.BIN"].lba;
        counts[OVERLAY] = counts[OTHER] = 1;
        fileTableSetData(sectors.data(), counts.data());
    }
    static std::string dir;
    std::vector<int32_t> oldSectors;
    std::vector<uint16_t> oldCounts;
    int32_t savedSlots[CRDSHP_CANDIDATE_ROWS][CRDSHP_CANDIDATES];
};
std::string CardShopFind::dir;

TEST_F(CardShopFind, ThePriceListPinsTheOverlayAndThePacksAreFoundInIt) {
    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 3; round++) {
        Bytes overlay = discPattern(60000, 20 + (uint32_t)round);
        const size_t pricesAt = 2 * (rng() % 1000);
        const size_t slotsAt = 4000 + rng() % 3000;  // any byte
        // Past the last byte the candidate table can reach, so the two never overlap.
        const size_t packsAt = (7000 + SLOT_BYTES + 3) / 4 * 4 + 4 * (rng() % 5000);
        putPrices(overlay, pricesAt);
        putSlots(overlay, slotsAt);
        putPacks(overlay, packsAt);
        // Copies outside the overlay are not looked at once it is pinned.
        Bytes other = discPattern(20000, 40);
        putSlots(other, 100);
        putPacks(other, 16000);
        open("good" + std::to_string(round), overlay, other);
        const std::string at = "offsets " + std::to_string(pricesAt) + ", " + std::to_string(slotsAt) + ", " +
                               std::to_string(packsAt);
        EXPECT_EQ(OVERLAY, pcCardShopOverlayFind(nullptr)) << at;
        EXPECT_EQ(1, pcPackSlotsInit(nullptr)) << at << ": " << dataReportLines(DATA_MISSING);
        EXPECT_EQ(DATA_FOUND, dataReportState("STCRDSHP_prices")) << at;
        EXPECT_EQ(DATA_FOUND, dataReportState("STCRDSHP_packs")) << at;
        EXPECT_EQ(candidate(100, 3), STCRDSHP_slotCards[100][3]) << at;
        char line[96];
        snprintf(line, sizeof line, "STCRDSHP_packs: AAA/OVL/SHOP.BIN, offset 0x%zx, 36 rows checked\n", packsAt);
        EXPECT_NE(std::string::npos, dataReportLines(DATA_FOUND).find(line)) << dataReportLines(DATA_FOUND);
        finderDiscClose();
        dataReportReset();
    }
}

TEST_F(CardShopFind, AChangedPackOrTwoCopiesAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes& overlay, size_t packsAt);
        const char* reason;  // in the report's line for the pack table
    } cases[] = {
        {"an item", [](Bytes& b, size_t at) { putShop(b, at + 5 * 28, 999, 4); }, "row 5 byte 0 is 999, not 365"},
        {"the end row", [](Bytes& b, size_t at) { putShop(b, at + 35 * 28, 7, 4); }, "row 35 byte 0 is 7, not 0"},
        {"a slot", [](Bytes& b, size_t at) { putShop(b, at + 3 * 28 + 4 + 8, kShopBase + 64 * 21, 4); },
         "pack 3's slot 2 points at 0x80123940, not at candidate row 20 (0x80123900)"},
        {"two copies", [](Bytes& b, size_t) { putPacks(b, 40000); }, "two places, none taken: AAA/OVL/SHOP.BIN+0x"},
    };
    for (const Case& c : cases) {
        Bytes overlay = discPattern(60000, 7);
        putPrices(overlay, 600);
        putSlots(overlay, 5001);
        putPacks(overlay, 20000);
        c.spoil(overlay, 20000);
        open(std::string("spoilt-") + c.what, overlay, discPattern(100, 4));
        EXPECT_EQ(1, pcPackSlotsInit(nullptr)) << c.what;  // the candidates do not need the pack table
        EXPECT_EQ(DATA_MISSING, dataReportState("STCRDSHP_packs")) << c.what;
        const std::string lines = dataReportLines(DATA_MISSING);
        EXPECT_NE(std::string::npos, lines.find("STCRDSHP_packs: ")) << lines;
        EXPECT_NE(std::string::npos, lines.find(c.reason)) << c.what << ": " << lines;
        finderDiscClose();
        dataReportReset();
    }
}

TEST_F(CardShopFind, WithoutThePriceListEveryFileIsSearched) {
    Bytes overlay = discPattern(30000, 8);
    putPrices(overlay, 64);
    putShop(overlay, 64 + 4 * 10 + 2, 2201, 2);  // card 80 costs 2200
    Bytes other = discPattern(20000, 9);
    putSlots(other, 3);
    putPacks(other, 16000);
    open("unpinned", overlay, other);
    EXPECT_EQ(1, pcPackSlotsInit(nullptr));
    EXPECT_EQ(DATA_FOUND, dataReportState("STCRDSHP_packs"));
    const std::string lines = dataReportLines(DATA_MISSING);
    EXPECT_NE(std::string::npos, lines.find("STCRDSHP_prices: nearest place AAA/OVL/SHOP.BIN+0x40: row 10 byte 2 is "
                                            "2201, not 2200; the card shop's other tables are looked for in every file"))
        << lines;
}

// The price list at a random even place of a random one of the two files:
// found, and it pins that file; a copy in the other file: neither taken, both
// places named.
TEST_F(CardShopFind, ThePriceListInAnyFileOrTwice) {
    std::random_device seed;
    const int in = (int)(seed() % 2);
    const size_t at = 2 * (seed() % 8000);
    Bytes files[2] = {discPattern(20000, 30), discPattern(20000, 31)};
    putPrices(files[in], at);
    open("prices-any", files[0], files[1]);
    const std::string where = std::to_string(in) + " at " + std::to_string(at);
    EXPECT_EQ(in ? OTHER : OVERLAY, pcCardShopOverlayFind(nullptr)) << where;
    finderDiscClose();
    dataReportReset();

    putPrices(files[1 - in], 18000);
    open("prices-twice", files[0], files[1]);
    EXPECT_EQ(-1, pcCardShopOverlayFind(nullptr));
    const char* const paths[2] = {"AAA/OVL/SHOP.BIN", "AAA/OVL/OTHER.BIN"};
    EXPECT_TRUE(finderTwoPlaces(dataReportLines(DATA_MISSING), "STCRDSHP_prices", paths[in], at, paths[1 - in], 18000))
        << where;
}

TEST_F(CardShopFind, ADiscOfNoiseHasNoneAndTheRunGoesOn) {
    open("noise", discPattern(30000, 11), discPattern(30000, 12));
    EXPECT_EQ(-1, pcCardShopOverlayFind(nullptr));
    EXPECT_EQ(0, pcPackSlotsInit(nullptr));
    for (const char* name : {"STCRDSHP_prices", "STCRDSHP_slotCards", "STCRDSHP_packs"})
        EXPECT_EQ(DATA_MISSING, dataReportState(name)) << name;
}

}  // namespace
