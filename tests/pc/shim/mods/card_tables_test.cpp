// The card tables: the card shop group re-applied by its scope's entry hook
// over restored data, the card battle's row check, and the opponents patched
// in the file's bytes through bit fields, restored only to a record that
// passes its check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cardgame/card_battle.h"
#include "cardgame/card_shop.h"
#include "pc/shim/codec_tools.h"
#include "fixtures/mods_fixture.h"
#include "pc/card_tables.h"
#include "pc/plog.h"
#include "pc/state_scope.h"
#include "pc/table_names.h"

// Declares the bounds of the shop's scope data, which PC_SCOPE_START and PC_SCOPE_STOP name
// further down.
PC_SCOPE_EXTERN(stcrdshp);

namespace {

// The patches are written straight into the game's global tables. The fixture therefore keeps a
// copy of each table and puts it back, or one test's patches would leak into the next.
class CardTables : public ::testing::Test {
protected:
    void SetUp() override {
        memcpy(prices, STCRDSHP_prices, sizeof prices);
        memcpy(stocks, STCRDSHP_stocks, sizeof stocks);
        memcpy(slots, STCRDSHP_slotCards, sizeof slots);
        memcpy(effects, CARDGAME_cardEffects, sizeof effects);
        memcpy(deck, CARDGAME_defaultDeck, sizeof deck);
        // The process number keeps test programs that run side by side out of each other's
        // folders. A leftover folder of the same name is removed first.
        root = "/tmp/qzk-cardtables-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        modsFixtureAdd(root, "a");
        modsFixtureInit(root, {"a"});
        std::filesystem::create_directories(root + "/a/tables");
        tmInit(nullptr);
    }
    // Besides the tables, this resets the other global state: the registered patches, the mods,
    // the log settings and the name lookups.
    void TearDown() override {
        tmClear();
        modsFixtureReset();
        plogSetSettings(0, "");
        gameTablesSetCardNames(nullptr);
        gameTablesSetItemNames(nullptr);
        memcpy(STCRDSHP_prices, prices, sizeof prices);
        memcpy(STCRDSHP_stocks, stocks, sizeof stocks);
        memcpy(STCRDSHP_slotCards, slots, sizeof slots);
        memcpy(CARDGAME_cardEffects, effects, sizeof effects);
        memcpy(CARDGAME_defaultDeck, deck, sizeof deck);
        std::filesystem::remove_all(root);
    }
    // Writes a table file into mod "a". The tests do this before they call the function that
    // registers the table.
    void patch(const char* table, const std::string& text) {
        codec_test::writeFile(root + "/a/tables/" + table + ".json", text);
    }
    // SetUp and TearDown copy as many bytes as these members hold, so their sizes must match the
    // game's arrays. A smaller one would leave the end of a table unrestored.
    CardPrice prices[CRDSHP_PRICES + 1];
    CardShopStock stocks[CRDSHP_SHOPS + 1];
    int32_t slots[CRDSHP_CANDIDATE_ROWS][CRDSHP_CANDIDATES];
    CardEffect effects[CARD_EFFECT_ROWS];
    uint16_t deck[2 * CARD_DECK_SIZE];
    std::string root;
};

TEST_F(CardTables, TheCardShopIsPatchedAfterEveryRestore) {
    // The keys are read from the tables themselves, so the test does not depend on which card or
    // shop stands in a row.
    const int card = STCRDSHP_prices[3].card, shop = STCRDSHP_stocks[1].shop;
    const int16_t first = STCRDSHP_stocks[1].cards[0];
    // The stock list ends at the first 0, so this counts the cards the shop has before the patch.
    int count = 0;
    while (STCRDSHP_stocks[1].cards[count] != 0) count++;
    patch("card_prices", "{\"format\": \"card_prices-v1\", \"rows\": {\"" + std::to_string(card) +
                             "\": {\"price\": 4321}}}");
    patch("card_shop_stock", "{\"format\": \"card_shop_stock-v1\", \"rows\": {\"" + std::to_string(shop) +
                                 "\": {\"cards\": {\"add\": [300, 301]}}}}");
    // A key is the item number followed by the slot from 0, so 3615 is slot 5 of item 361. 3616
    // would be a seventh slot, and an item has six.
    patch("card_pack_slots", R"({"format": "card_pack_slots-v1", "rows": {"3615": {"card16": 77}, "3616": {"card1": 5}}})");
    // The shop's scope: its data copied back on entry, then the hook.
    StateScope* scope = stateScopeCreate("cardtables-test", nullptr);
    ASSERT_NE(nullptr, scope);
    // The ranges are added while the tables are still unpatched, so that what each entry restores
    // is the unpatched data.
    stateScopeAddRange(scope, STCRDSHP_prices, STCRDSHP_prices + CRDSHP_PRICES + 1);
    stateScopeAddRange(scope, STCRDSHP_stocks, STCRDSHP_stocks + CRDSHP_SHOPS + 1);
    plogSetSettings(PLOG_MODS, "tables");
    // Capture starts before the registration, so the log holds its messages as well as those of
    // the first entry.
    testing::internal::CaptureStderr();
    EXPECT_EQ(3, gameTablesRegisterCardShop());
    // The hook has to be set before the scope is entered, because entry is what runs it after the
    // restore.
    stateScopeOnEnter(scope, pcApplyCardShopTables, nullptr);
    stateScopeEnter(scope);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(4321, STCRDSHP_getPrice(card));
    const CardShopStock* row = STCRDSHP_getStock(shop);
    // The two added cards follow the existing ones, so the first card stays and 301 comes last. A
    // wrong count stops the test before it is used as an index.
    ASSERT_EQ(count + 2, row->count);
    EXPECT_EQ(first, row->cards[0]);
    EXPECT_EQ(301, row->cards[row->count - 1]);
    EXPECT_EQ(77, STCRDSHP_slotCards[6 * 1 + 5][15]) << "item 361's sixth slot is row 11";
    EXPECT_NE(std::string::npos, log.find("[tables] card_prices card " + std::to_string(card) + ": price 4321 (orig " +
                                          std::to_string(prices[3].price) + ") by mods/a\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("card_pack_slots.json row \"3616\" rejected: no row with that key")) << log;
    // A second visit: the restore puts the disc's rows back, the hook patches
    // them again, and nothing more is logged.
    STCRDSHP_prices[3].price = 5;
    testing::internal::CaptureStderr();
    // Leaving and entering again must replace the 5 written above with the patched 4321, not keep
    // it.
    stateScopeLeave(scope);
    stateScopeEnter(scope);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", log);
    EXPECT_EQ(4321, STCRDSHP_getPrice(card));
    // Drops the scope together with its hook, so that neither is left for later tests.
    stateScopeClear();
}

TEST_F(CardTables, PackSlotPatchesStartFromTheDiscRowsOnEveryEntry) {
    StateScope* scope = stateScopeCreate("cardtables-shop", nullptr);
    ASSERT_NE(nullptr, scope);
    // Unlike the test above, this covers the shop's whole data section, bounded by its start and
    // stop marks.
    stateScopeAddRange(scope, PC_SCOPE_START(stcrdshp), PC_SCOPE_STOP(stcrdshp));
    // The disc's rows arrive after the scope took its copy, as at boot.
    static int32_t disc[CRDSHP_CANDIDATE_ROWS - 6][CRDSHP_CANDIDATES];
    // Fills the rows with values from 2 to 301 that differ between neighbours, so a shifted row or
    // column would show.
    for (int r = 0; r < CRDSHP_CANDIDATE_ROWS - 6; r++)
        for (int c = 0; c < CRDSHP_CANDIDATES; c++) disc[r][c] = 2 + (r * 7 + c) % 300;
    // The rows go in from row 6 on, so disc[5] lands in row 11 and disc[6] in row 12. The scope's
    // copy predates them, so its restore alone could not bring them back: they have to be laid
    // down again before the patch.
    STCRDSHP_installPackSlots(disc, 6, CRDSHP_CANDIDATE_ROWS - 6);
    patch("card_pack_slots", R"({"format": "card_pack_slots-v1", "rows": {"3615": {"card16": 77}}})");
    EXPECT_EQ(3, gameTablesRegisterCardShop());
    stateScopeOnEnter(scope, pcApplyCardShopTables, nullptr);
    stateScopeEnter(scope);
    int32_t first[CRDSHP_CANDIDATE_ROWS][CRDSHP_CANDIDATES];
    // Keeps the result of the first entry, against which the second is compared byte by byte.
    memcpy(first, STCRDSHP_slotCards, sizeof first);
    EXPECT_EQ(77, first[11][15]);
    EXPECT_EQ(disc[5][0], first[11][0]) << "the disc's row under the patch";
    EXPECT_EQ(disc[6][3], first[12][3]);
    // Whatever a visit leaves in the rows is gone on the next entry.
    STCRDSHP_slotCards[12][3] = 9;
    // One changed cell is patched and the other comes from the disc's rows, so both kinds must be
    // renewed on entry.
    STCRDSHP_slotCards[11][15] = 8;
    stateScopeLeave(scope);
    stateScopeEnter(scope);
    EXPECT_EQ(0, memcmp(first, STCRDSHP_slotCards, sizeof first)) << "a second entry gives the same rows";
    // The installed rows are global state that TearDown does not reset, so the test removes them
    // itself.
    STCRDSHP_clearPackSlots();
    stateScopeClear();
}

TEST_F(CardTables, TheCardBattleTablesAndTheirRowCheck) {
    // Keys count from 1, so key 5 is index 4. Its script gets a closing 0 and a known first step,
    // which makes it a valid row to restore and easy to recognise.
    CARDGAME_cardEffects[4].script[39] = 0;
    CARDGAME_cardEffects[4].script[0] = 9;
    std::string steps;
    // Sets all 40 steps to 3, which leaves the script without the 0 that must end it.
    for (int n = 1; n <= 40; n++) steps += (n > 1 ? ", " : "") + std::string("\"step") + std::to_string(n) + "\": 3";
    patch("card_effects", R"({"format": "card_effects-v1", "rows": {"5": {)" + steps + R"(}, "6": {"target": 9}}})");
    // The deck stores each card number less one: 313 means card 314 and is accepted, while 314 is
    // refused.
    patch("default_deck", R"({"format": "default_deck-v1", "rows": {"0": {"card": 313}, "39": {"card": 314}}})");
    testing::internal::CaptureStderr();
    EXPECT_EQ(3, gameTablesRegisterCardGame());
    gameTablesApplyCardGame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("/a/tables/card_effects.json row 5 rejected: its script has no 0 step to end it (the "
                                          "game would run on into the next card's row)\n"))
        << log;
    // The row check undoes the whole of row 5, while row 6 in the same file keeps its patch.
    EXPECT_EQ(9, CARDGAME_cardEffects[4].script[0]) << "restored";
    EXPECT_EQ(0, CARDGAME_cardEffects[4].script[39]);
    EXPECT_EQ(9, CARDGAME_cardEffects[5].target);
    EXPECT_EQ(313, CARDGAME_defaultDeck[0]);
    EXPECT_EQ(deck[39], CARDGAME_defaultDeck[39]) << "314 would be card 315, a coin";
    // The two checks differ by one: the first takes a card number or 0 for none, the second a
    // number already lowered by one.
    EXPECT_EQ(0, cardIdOrZeroOk(315));
    EXPECT_EQ(1, cardIdOrZeroOk(0));
    EXPECT_EQ(1, cardIdMinusOneOk(313));
    EXPECT_EQ(0, cardIdMinusOneOk(314));
}

// An opponent record of the file: card words, groups, kinds, counters,
// level and prize, as the disc lays them out.
void putRecord(std::vector<uint8_t>& file, int r, int group, int firstCounter) {
    // A record begins with 40 entries of four bytes: the card word with its low byte first, the
    // group and the kind. The counters start at byte 160, the level is at 200 and the prize at
    // 204.
    uint8_t* rec = file.data() + (size_t)r * CARD_OPPONENT_BYTES;
    for (int n = 0; n < CARD_DECK_SIZE; n++) {
        // Only the first card has the top bit set, so a test can check both that a flag survives
        // and that one is added.
        const uint16_t word = (uint16_t)((n == 0 ? 0x8000 : 0) | (10 + n));
        rec[4 * n] = word & 0xFF;
        rec[4 * n + 1] = word >> 8;
        rec[4 * n + 2] = (uint8_t)group;
        rec[4 * n + 3] = 2;
    }
    for (int n = 0; n < 20; n++) {
        // The first firstCounter places get values from 50 up and the rest 0. With 3 the list ends
        // at the fourth place; with 14 the first 13 hold no 0.
        const int v = n < firstCounter ? 50 + n : 0;
        rec[160 + 2 * n] = v & 0xFF;
        rec[160 + 2 * n + 1] = (uint8_t)(v >> 8);
    }
    rec[200] = 12;
    rec[204] = 3;
}

TEST_F(CardTables, OpponentsArePatchedInTheFileAsRead) {
    // Each card has four fields, so the 40 cards fill 0 to 159, the counters 160 to 179, and the
    // prize is 181. Fields 4 and 5 are the second card's number and flag, which share the word at
    // byte 4.
    const TmField* f = gameCardOpponentFields();
    EXPECT_STREQ("card1", f[0].name);
    EXPECT_STREQ("kind40", f[159].name);
    EXPECT_STREQ("counter20", f[179].name);
    EXPECT_STREQ("prize", f[181].name);
    EXPECT_EQ(0x0FFFu, f[4].mask);
    EXPECT_EQ(0x8000u, f[5].mask);
    EXPECT_EQ(4u, f[4].off);
    std::vector<uint8_t> file(4 * CARD_OPPONENT_BYTES);
    putRecord(file, 0, 2, 3);
    putRecord(file, 1, 2, 3);
    putRecord(file, 2, 7, 3);   // read as failing: all places in the reserve
    putRecord(file, 3, 2, 14);  // read as failing: no 0 among the first 13 counters
    std::string counters;
    // Thirteen counters of 9 overwrite the 0 in record 1's fourth place, so a record that was
    // valid as read now fails its check.
    for (int n = 1; n <= 13; n++) counters += (n > 1 ? ", " : "") + std::string("\"counter") + std::to_string(n) + "\": 9";
    patch("card_opponents", R"({"format": "card_opponents-v1", "rows": {)"
                            R"("0": {"card1": 300, "flagged2": 1, "level": 99, "prize": 40},)"
                            R"("1": {)" + counters + R"(}, "2": {"level": 50}, "3": {"kind1": 5}}})");
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, gameTablesRegisterCardOpponents(file.data(), file.size()));
    // The patch works on a copy, so file still holds the records as read for the comparison below.
    std::vector<uint8_t> read = file;
    // The count agrees with the records left changed: 0, 2 and 3. Record 1 was put back.
    EXPECT_EQ(3, gameTablesPatchCardOpponents(read.data(), read.size()));
    const std::string log = testing::internal::GetCapturedStderr();
    const uint8_t* r0 = read.data();
    // The word goes from 0x800A to 0x812C: the low bits take card 300 and the top bit stays.
    EXPECT_EQ(0x8000 | 300, r0[0] | r0[1] << 8) << "the card under its mask, the flag kept";
    EXPECT_EQ(0x8000 | 11, r0[4] | r0[5] << 8) << "the flag set, the card kept";
    EXPECT_EQ(99, r0[200]);
    // A value out of range costs only its own field, since the level from the same row was taken.
    EXPECT_EQ(3, r0[204]) << "prize 40 names no prize";
    EXPECT_NE(std::string::npos, log.find("card_opponents.json row \"0\" field \"prize\" rejected: 40 is outside 0 to 35"))
        << log;
    EXPECT_EQ(0, memcmp(read.data() + CARD_OPPONENT_BYTES, file.data() + CARD_OPPONENT_BYTES, CARD_OPPONENT_BYTES))
        << "record 1 restored to the record as read";
    EXPECT_NE(std::string::npos, log.find("/a/tables/card_opponents.json row 1 rejected: its counter list has no 0 among the "
                                          "first 13 places (the game would write past its list of answers)\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("/a/tables/card_opponents.json row 2 rejected: all its deck is in group 7 (the "
                                          "reserve): the game would write before the start of the deck\n"))
        << log;
    EXPECT_EQ(50, read[2 * CARD_OPPONENT_BYTES + 200]) << "the record as read fails too: nothing to restore to";
    // Record 3 also failed as read, so its new first kind, at byte 3, stays.
    EXPECT_EQ(5, read[3 * CARD_OPPONENT_BYTES + 3]);
    // No file at all counts as nothing patched.
    EXPECT_EQ(0, gameTablesPatchCardOpponents(nullptr, 0));
}

}  // namespace
