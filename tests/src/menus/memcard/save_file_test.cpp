// The save file's info block and game images: what a save writes and what a
// load accepts, with the card's bytes checked by an independent reader.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/memcard/memcard_env.h"
#include "menus/memcard.h"
#include "qzk_test_paths.h"
#include "pc/partner_registry.h"

namespace {

// Copies the whole of GAME on construction and puts it back when the scope ends, so an ASSERT that
// returns early restores it too. pcPartnersImport runs after the copy back because it has to work
// from the restored bytes, not from those the test left.
struct GameKeeper {
    GameState saved;
    GameKeeper() { memcpy(&saved, &GAME, sizeof saved); }
    ~GameKeeper() {
        memcpy(&GAME, &saved, sizeof saved);
        pcPartnersImport();
    }
};

// XOR of the bytes in the half-open range from..to-1; an empty range gives 0. The callers start at
// 4, which leaves out the header bytes, among them the stored checksum in byte 0.
uint8_t xorOf(const uint8_t* b, size_t from, size_t to) {
    uint8_t x = 0;
    for (size_t i = from; i < to; i++) x ^= b[i];
    return x;
}

// Builds an image by hand, without STGMCARD_fillSave, so the load is tested apart from the save.
// Byte 2 is the version and byte 0 the XOR. The version lies outside the summed range, so a test
// can change it and the checksum still holds.
std::vector<uint8_t> imageFrom(const GameState& g) {
    std::vector<uint8_t> image(STGMCARD_IMAGE_BUFFER, 0);
    memcpy(image.data(), &g, GAME_SAVED_SIZE);
    image[2] = 4;
    image[0] = xorOf(image.data(), 4, GAME_SAVED_SIZE);
    return image;
}

TEST(SaveFile, FreshInfoAndReadingInfoAreas) {
    MemCardFile copy;
    // Filled with a non-zero pattern so that a byte the call fails to write shows up in the checks
    // below.
    memset(&copy, 0x55, sizeof copy);
    uint8_t zeros[STGMCARD_INFO_BUFFER] = {};
    EXPECT_EQ(0, STGMCARD_readInfo(&copy, zeros));
    EXPECT_EQ(0, memcmp(copy.magic, "QZVK", 4));
    EXPECT_EQ(4, copy.version);
    for (const MemCardSave& s : copy.saves) EXPECT_EQ(0, s.name[0]);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&copy);
    for (int i = 8; i < MEMCARD_INFO_BYTES; i++) ASSERT_EQ(0, b[i]) << i;

    // A block with the magic: accepted whatever its version when the masked
    // checksum test passes; stored 0xFF passes, 0x01 against 0x03 fails.
    struct Case {
        // The test passes when the stored byte has every bit of the computed XOR, here 3: 0xFF & 3
        // and 0x03 & 3 give 3, while 0x01 & 3 gives 1 and 0x00 & 3 gives 0.
        uint8_t stored;
        uint8_t version;
        int32_t result;
    } cases[] = {{0xFF, 4, 0}, {0x03, 3, 0}, {0x01, 4, STGMCARD_BAD_INFO}, {0x00, 4, STGMCARD_BAD_INFO}};
    for (const Case& c : cases) {
        uint8_t area[STGMCARD_INFO_BUFFER] = {};
        memcpy(area + 4, "QZVK", 4);
        // The four letters XOR to 0x16, so this byte becomes 0x15, and 0x16 ^ 0x15 = 3.
        area[8] = 'Q' ^ 'Z' ^ 'V' ^ 'K' ^ 0x03;  // makes the XOR of 4..211 equal 3
        area[0] = c.stored;
        area[1] = 1;
        area[2] = c.version;
        ASSERT_EQ(3, xorOf(area, 4, MEMCARD_INFO_BYTES));
        MemCardFile held;
        STGMCARD_freshInfo(&held);
        // A marker: a refused block must leave the caller's copy as it was, while an accepted one
        // replaces it and brings in last = 1 from byte 1.
        held.saves[2].money = 77;
        EXPECT_EQ(c.result, STGMCARD_readInfo(&held, area)) << int(c.stored);
        if (c.result)
            EXPECT_EQ(77, held.saves[2].money);
        else
            EXPECT_EQ(1, held.last);
    }
}

TEST(SaveFile, FillSaveWritesImageAndSummary) {
    GameKeeper keep;
    memset(&GAME, 0, GAME_SAVED_SIZE);
    // Three bytes without a terminator; the zero fill above ends the name.
    memcpy(GAME.name, "\x0e\x0f\x10", 3);
    GAME.money = 1234;
    GAME.playTime.hours = 2;
    GAME.playTime.minutes = 5;
    GAME.playTime.seconds = 7;
    GAME.party[0] = 1;
    GAME.party[1] = -1;
    GAME.party[2] = 3;
    GAME.fieldMode = 0x203;
    pcPartnersImport();
    // The unlocked values are the partner's index plus 3, and the summary is expected to show the
    // same numbers: 4 for partner 1, 6 for partner 3.
    GAME.partnersCard[1].unlocked = 4;
    GAME.partnersCard[1].info.stats[0] = 12;
    GAME.partnersCard[3].unlocked = 6;
    GAME.partnersCard[3].info.stats[0] = 30;
    pcPartnersImport();

    MemCardFile info;
    STGMCARD_freshInfo(&info);
    // A marker in a neighbouring slot: filling slot 1 must not disturb slot 0's summary.
    info.saves[0].money = 99;
    std::vector<uint8_t> image(STGMCARD_IMAGE_BUFFER, 0);
    STGMCARD_fillSave(image.data(), &info, 1, 6, STGMCARD_placeOf(0xC05));

    EXPECT_EQ(4, image[2]);
    EXPECT_EQ(image[0], xorOf(image.data(), 4, GAME_SAVED_SIZE));
    const MemCardSave& s = info.saves[1];
    EXPECT_STREQ("\x0e\x0f\x10", s.name);
    EXPECT_EQ(6, s.area);
    // Mode 0xC05 has low byte 5, and 42 + 5 = 47.
    EXPECT_EQ(47, s.place);
    EXPECT_EQ(1234, s.money);
    EXPECT_EQ(5, s.time.minutes);
    EXPECT_EQ(4, s.partners[0]);
    EXPECT_EQ(12, s.levels[0]);
    // The party's second place is -1. Partner 0 would be stored as 3, so a value below 3 means no
    // partner.
    EXPECT_GT(3, s.partners[1]);
    EXPECT_EQ(6, s.partners[2]);
    EXPECT_EQ(30, s.levels[2]);
    EXPECT_EQ(1, info.last);
    EXPECT_EQ(99, info.saves[0].money);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&info);
    // The checksum has to be taken after the summary is written, since the summaries lie inside
    // the summed range.
    EXPECT_EQ(info.checksum, xorOf(b, 4, MEMCARD_INFO_BYTES));

    // The image loads back; the summary plays no part.
    GAME.money = 0;
    EXPECT_EQ(0, STGMCARD_loadImage(image.data()));
    EXPECT_EQ(1234, GAME.money);
    EXPECT_EQ(0x203, GAME.fieldMode);
}

TEST(SaveFile, LoadRejectsBadImagesAndLeavesTheGameAlone) {
    GameKeeper keep;
    GameState g;
    memcpy(&g, &GAME, sizeof g);
    g.fieldMode = 0x2E0;
    g.money = 555;
    memset(g.name, 0x0e, sizeof g.name);  // fills its field without an end
    GAME.money = 1;

    std::vector<uint8_t> bad = imageFrom(g);
    bad[2] = 3;  // right XOR, old version
    EXPECT_EQ(STGMCARD_BAD_IMAGE, STGMCARD_loadImage(bad.data()));
    bad = imageFrom(g);
    uint8_t x = bad[0];
    // x & -x isolates the lowest set bit: for x = 6 it is 2, so 4 is stored, and 4 & 6 is not 6.
    // With x = 0 there is no bit to drop and the masked test cannot fail, hence the condition
    // below.
    bad[0] = uint8_t(x & ~(x & -x));  // lacks one bit of the XOR
    if (x) {
        EXPECT_EQ(STGMCARD_BAD_IMAGE, STGMCARD_loadImage(bad.data()));
    }
    g.fieldMode = 0xE00;  // the title is no field mode
    bad = imageFrom(g);
    EXPECT_EQ(STGMCARD_BAD_IMAGE, STGMCARD_loadImage(bad.data()));
    // Checked after all three refusals: the load must validate an image before it copies anything
    // into GAME.
    EXPECT_EQ(1, GAME.money);

    g.fieldMode = 0x2E0;
    std::vector<uint8_t> any = imageFrom(g);
    any[0] = 0xFF;  // a stored 0xFF passes
    EXPECT_EQ(0, STGMCARD_loadImage(any.data()));
    EXPECT_EQ(555, GAME.money);
    // The name came in with no zero byte, so the load itself has to end it.
    EXPECT_EQ(0, GAME.name[23]);
}

// A save into slot 2 through the card, in the screen's buffers: the info
// block, then the image, both read back whole and by an independent reader.
TEST(SaveFile, SaveIntoSlotTwoThroughTheCard) {
    memcard_test::MemcardEnv env;
    GameKeeper keep;
    MEMCARD_FUNCS.init();
    memcard_test::cardSetHeader();
    memcard_test::cardList();
    memcard_test::cardCreateFile();
    memset(GAME.name, 0, sizeof GAME.name);
    memcpy(GAME.name, "ALMA", 4);
    GAME.fieldMode = 0x273;
    GAME.money = 4321;

    MemCardFile held;
    STGMCARD_freshInfo(&held);
    std::vector<uint8_t> info(STGMCARD_INFO_BUFFER, 0), image(STGMCARD_IMAGE_BUFFER, 0);
    STGMCARD_fillSave(image.data(), &held, 2, 6, STGMCARD_placeOf(0xC03));
    // The block is smaller than its buffer; the rest stays zero.
    memcpy(info.data(), &held, sizeof held);
    ASSERT_EQ(1, memcard_test::cardWrite(info.data(), MEMCARD_INFO_BYTES, STGMCARD_SECTION_INFO));
    ASSERT_EQ(1, memcard_test::cardWrite(image.data(), GAME_SAVED_SIZE, STGMCARD_SECTION_SLOT0 + 2));
    // Writing section SLOT0 + 2 makes a file for that slot alone.
    EXPECT_FALSE(memcard_test::exists(env.slot(0)));
    EXPECT_FALSE(memcard_test::exists(env.slot(1)));

    std::string out = memcard_test::runCommand("python3 " QZK_SOURCE_DIR "/tests/fixtures/memcard/check_slot.py " + env.slot(2) + " 2>&1");
    EXPECT_NE(std::string::npos, out.find("game=9924 bytes, checksum ok, version 4\n")) << out;
    EXPECT_NE(std::string::npos, out.find("player=ALMA\n")) << out;
    // The block's 212 bytes take up 256 on the card.
    EXPECT_NE(std::string::npos, out.find("info=256 bytes, last 2\n")) << out;

    // Filled with 0xEE so that stale zeros cannot pass for data read from the card.
    std::vector<uint8_t> infoBack(STGMCARD_INFO_BUFFER, 0xEE), imageBack(STGMCARD_IMAGE_BUFFER, 0xEE);
    ASSERT_EQ(1, memcard_test::cardRead(infoBack.data(), MEMCARD_INFO_BYTES, STGMCARD_SECTION_INFO));
    ASSERT_EQ(1, memcard_test::cardRead(imageBack.data(), GAME_SAVED_SIZE, STGMCARD_SECTION_SLOT0 + 2));
    MemCardFile copy;
    ASSERT_EQ(0, STGMCARD_readInfo(&copy, infoBack.data()));
    EXPECT_EQ(2, copy.last);
    EXPECT_STREQ("ALMA", copy.saves[2].name);
    EXPECT_EQ(6, copy.saves[2].area);
    EXPECT_EQ(45, copy.saves[2].place);
    EXPECT_EQ(0, copy.saves[0].name[0]);
    GAME.money = 0;
    ASSERT_EQ(0, STGMCARD_loadImage(imageBack.data()));
    EXPECT_EQ(4321, GAME.money);
    EXPECT_EQ(0x273, GAME.fieldMode);
}

// Low bytes 0 and 1 share place 43; from 1 on the place is 42 plus the low byte, up to 0x19 (42 +
// 25 = 67). From 0x1A on the answer is 0.
TEST(SaveFile, PlaceByModeLowByte) {
    EXPECT_EQ(43, STGMCARD_placeOf(0xC00));
    EXPECT_EQ(43, STGMCARD_placeOf(0xC01));
    EXPECT_EQ(67, STGMCARD_placeOf(0xC19));
    EXPECT_EQ(0, STGMCARD_placeOf(0xC1A));
    EXPECT_EQ(0, STGMCARD_placeOf(0xCFF));
}

}  // namespace

namespace {

// A synthetic table with the telling rows right and made-up areas elsewhere.
std::vector<MemCardModeEntry> prevModes() {
    std::vector<MemCardModeEntry> rows;
    for (int32_t m = 0x200; m <= 0x2EE; m++) rows.push_back({uint8_t(m % 22), 0, int16_t(m)});
    rows.push_back({1, 3, 0x1500});
    rows.push_back({0, 0, 0});
    rows[0].area = 11;
    rows[3].area = 1;
    rows[0x73].area = 6;
    rows[0xE0].area = 21;
    return rows;
}

TEST(SaveFile, PrevModesAreCheckedBeforeTheyGiveAreas) {
    char why[96];
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, STGMCARD_areaOf(0x273));
    EXPECT_EQ(0, STGMCARD_areaOf(0x273));
    std::string said = testing::internal::GetCapturedStderr();
    // Equal first and last positions mean at most one message; the next check rules out none at
    // all.
    EXPECT_EQ(said.find("area 0"), said.rfind("area 0"));  // said once
    EXPECT_NE(std::string::npos, said.find("area 0"));

    std::vector<MemCardModeEntry> rows = prevModes();
    // Each case spoils one row of a good table: a repeated mode, a mode out of sequence, an end
    // row that is not zero, a telling row with the wrong area, and area 22, one past the highest.
    struct Case {
        int32_t row;
        MemCardModeEntry put;
    } bad[] = {{5, {0, 0, 0x204}}, {5, {0, 0, 0x300}}, {240, {0, 0, 0x201}}, {0x73, {5, 0, 0x273}}, {9, {22, 0, 0x209}}};
    for (const Case& c : bad) {
        std::vector<MemCardModeEntry> broken = rows;
        broken[size_t(c.row)] = c.put;
        EXPECT_EQ(0, STGMCARD_installPrevModes(broken.data(), int32_t(broken.size()), why, sizeof why)) << c.row;
    }
    // A count of 240 cuts off the end row, so a table that is otherwise right is refused.
    EXPECT_EQ(0, STGMCARD_installPrevModes(rows.data(), 240, why, sizeof why));
    ASSERT_EQ(1, STGMCARD_installPrevModes(rows.data(), int32_t(rows.size()), why, sizeof why)) << why;
    EXPECT_EQ(11, STGMCARD_areaOf(0x200));
    EXPECT_EQ(6, STGMCARD_areaOf(0x273));
    EXPECT_EQ(1, STGMCARD_areaOf(0x1500));
    // A mode with no row gives area 0.
    EXPECT_EQ(0, STGMCARD_areaOf(0xE00));
    // Removes the table, which would otherwise stay installed for later tests; the start of this
    // one relies on having none.
    STGMCARD_installPrevModes(nullptr, 0, nullptr, 0);
}

}  // namespace
