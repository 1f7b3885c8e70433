/*
 * Exercises the tables that let ids run past the game's own items, cards, techniques and creature
 * rows. The accessors hand out pointers or references, so a test writes through one call and reads
 * back through another, and an id outside the range gets a place that reads as zero again on the
 * next call. Warnings go to stderr (descriptor 2), where the tests capture them, and come once
 * until pcExtStateReset. The state behind this is global to the process, so the fixture clears it
 * before and after a test.
 */
#include "pc/ext_tables.h"

#include "engine/game_state.h"
#include "pc/plog.h"
#include "src/engine/task/output_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class ExtTablesTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // pcExtStateReset alone is not enough: it leaves the technique store and the game's own card
    // counts in place, as tests below show, so the rest is cleared here by hand.
    static void reset() {
        pcExtStateReset();
        pcVaskrelResetRows();
        pcExtStateSetItemBases(nullptr, 0);
        pcExtStateSetTechBases(nullptr, 0);
        pcExtStateSetTechStore(nullptr, 0);
        pcExtStateSetCardCount(0);
        memset(GAME.itemsCard, 0, sizeof GAME.itemsCard);
        memset(GAME.cardsCard, 0, sizeof GAME.cardsCard);
    }
};

TEST_F(ExtTablesTest, ItemStorageGrowsOnDemandAndWarnsOnceOutOfRange) {
    EXPECT_EQ(403, pcExtItemCapacity());
    *pcItemCountRef(402) = 7;
    EXPECT_EQ(7, GAME.itemsCard[402]);
    EXPECT_EQ(403, pcExtItemCapacity()) << "a game id never grows the storage";

    // The first added id grows the storage by 64 (403 + 64 = 467), then it doubles until the id
    // fits: 5000 takes it from 934 through 1868 and 3736 to 7472. The last step would double to
    // 59776 and stops at 32768, which holds the whole id range 0..32767.
    struct Step {
        int32_t id;
        int32_t capacity;
    } steps[] = {{403, 467}, {466, 467}, {467, 934}, {5000, 7472}, {32767, 32768}};
    for (const Step& s : steps) {
        *pcItemEquippedRef(s.id) = 3;
        EXPECT_EQ(s.capacity, pcExtItemCapacity()) << s.id;
    }
    *pcItemCountRef(403) = 12;
    EXPECT_EQ(12, *pcItemCountRef(403));
    EXPECT_EQ(3, *pcItemEquippedRef(403)) << "growing keeps what was held";
    EXPECT_EQ(3, *pcItemEquippedRef(5000));
    EXPECT_EQ(0, *pcItemCountRef(5000)) << "new storage starts at zero";

    std::string log = qzktest::captureFd(2, [] {
        // 40000 comes first because the one line names the id that set it off. Count and equipped
        // references share that warning, so twelve bad accesses leave a single line.
        for (int32_t bad : {40000, -1, 32768}) {
            *pcItemCountRef(bad) = 55;
            EXPECT_EQ(0, *pcItemCountRef(bad)) << bad;
            *pcItemEquippedRef(bad) = 55;
            EXPECT_EQ(0, *pcItemEquippedRef(bad)) << bad;
        }
    });
    EXPECT_EQ(1, countOf(log, "[state] "));
    EXPECT_NE(std::string::npos,
              log.find("items: item id 40000 is outside 0..32767; reads give 0, writes are dropped (logged once)\n"));
    EXPECT_EQ(32768, pcExtItemCapacity());

    pcExtStateReset();
    EXPECT_EQ(403, pcExtItemCapacity());
    EXPECT_EQ(0, *pcItemCountRef(403)) << "a reset clears the added items";
    log = qzktest::captureFd(2, [] { pcItemEquippedRef(-5); });
    EXPECT_NE(std::string::npos, log.find("equippedItems: item id -5 is outside")) << "the reset re-arms the warning";
}

TEST_F(ExtTablesTest, CardsReachGameStateThenExtraArrays) {
    // Without added cards the total is 315; with them it is 317 plus their number, so 3 gives 320.
    // The number is held to 0..707, since 317 + 707 = 1024 uses up the card ids 0..1023.
    EXPECT_EQ(315, pcCardTotal());
    pcExtStateSetCardCount(3);
    EXPECT_EQ(320, pcCardTotal());
    pcExtStateSetCardCount(5000);
    EXPECT_EQ(317 + 707, pcCardTotal());
    pcExtStateSetCardCount(-4);
    EXPECT_EQ(315, pcCardTotal());

    *pcCardCountRef(316) = 4;
    EXPECT_EQ(4, GAME.cardsCard[316]);
    *pcCardCountRef(1023) = 2;
    *pcCardSeenRef(317) = 1;
    EXPECT_EQ(2, *pcCardCountRef(1023));
    EXPECT_EQ(1, *pcCardSeenRef(317));
    std::string log = qzktest::captureFd(2, [] {
        *pcCardCountRef(1024) = 9;
        *pcCardSeenRef(-1) = 9;
        EXPECT_EQ(0, *pcCardCountRef(1024));
        EXPECT_EQ(0, *pcCardSeenRef(-1));
    });
    EXPECT_EQ(1, countOf(log, "[state] "));
    EXPECT_NE(std::string::npos,
              log.find("card id 1024 is outside 0..1023; reads give 0, writes are dropped (logged once)\n"));
    pcExtStateReset();
    EXPECT_EQ(0, *pcCardCountRef(1023));
    EXPECT_EQ(0, *pcCardSeenRef(317));
    EXPECT_EQ(4, GAME.cardsCard[316]) << "the game's own cards belong to the game block";
}

TEST_F(ExtTablesTest, TechniqueRowsAndTheirWarning) {
    std::string log = qzktest::captureFd(2, [] {
        // No store is set yet, so 443 is one past the last row. The row returned is not null and
        // can be written to, yet power reads 0 on the next call.
        TechData* row = pcTechRef(443);
        EXPECT_NE(nullptr, row);
        row->power = 77;
        EXPECT_EQ(0, pcTechRef(443)->power);
        pcTechRef(-3);
    });
    EXPECT_EQ(1, countOf(log, "[state] "));
    EXPECT_NE(std::string::npos,
              log.find("techs: index 443 is outside 0..442; reads give zeros, writes are dropped (logged once)\n"));

    EXPECT_EQ(&TECHS_CARD[0], pcTechRef(0));
    EXPECT_EQ(&TECHS_CARD[442], pcTechRef(442));
    TechData added[2] = {};
    added[1].mp = 9;
    // The store is used in place, not copied: pcTechRef(443) is the address of added[0]. The array
    // must live as long as rows are read from it.
    pcExtStateSetTechStore(added, 2);
    EXPECT_EQ(&added[0], pcTechRef(443));
    EXPECT_EQ(9, pcTechRef(444)->mp);
    pcExtStateReset();
    // The reset re-arms the warning but keeps the technique store, so the range still counts the
    // two added rows: 443 + 2 = 445 rows, 0..444.
    log = qzktest::captureFd(2, [] { pcTechRef(445); });
    EXPECT_NE(std::string::npos, log.find("techs: index 445 is outside 0..444;"));
}

TEST_F(ExtTablesTest, BaseChainsEndAtAGameIdOrGiveUp) {
    // Bases by index id - 403: 403->404, 404->403 loop; 405->12; 406->405->12; 407->beyond the table.
    const int32_t itemBases[] = {404, 403, 12, 405, 900};
    pcExtStateSetItemBases(itemBases, 5);
    struct Case {
        int32_t id, base;
    } items[] = {{12, 12}, {403, 403}, {404, 404}, {405, 12}, {406, 12}, {407, 407}, {900, 900}, {-2, -2}};
    // A chain that loops or leaves the table gives back the id it started from: 403 and 404 point
    // at each other, and 407 leads to 900, which has no entry. Ids without an entry, such as 900
    // and -2, are their own base.
    for (const Case& c : items) EXPECT_EQ(c.base, pcItemBase(c.id)) << c.id;

    // A chain of exactly 16 hops still ends; one more gives up.
    int32_t longChain[17];
    // Entry i belongs to technique id 444 + i, so the loop links 444 to 445 and so on. Entry 15
    // (id 459) is then pointed at 186, and entry 16 (id 460) back at 444, which makes its chain
    // one hop longer.
    for (int i = 0; i < 16; i++) longChain[i] = 444 + i + 1;
    longChain[15] = 186;
    longChain[16] = 444;
    pcExtStateSetTechBases(longChain, 17);
    EXPECT_EQ(1, pcTechIsFieldHeal(444)) << "16 hops reach 186";
    EXPECT_EQ(0, pcTechIsFieldHeal(460)) << "460 -> 444 -> ... needs 17 hops";
    // The healing ids run from 184 to 188. 461 lies past the 17 entries, so it is judged by its
    // own number.
    struct HealCase {
        int32_t id, heal;
    } techs[] = {{183, 0}, {184, 1}, {188, 1}, {189, 0}, {459, 1}, {461, 0}};
    for (const HealCase& c : techs) EXPECT_EQ(c.heal, pcTechIsFieldHeal(c.id)) << c.id;
}

TEST_F(ExtTablesTest, CreatureRowsExtendWithinTheirLimit) {
    EXPECT_EQ(55, pcVaskrelRowCount());
    EXPECT_EQ(55, pcVaskrelExtendRows(0));
    // 55 + 4042 is one more than the limit of 4096, and the request is refused whole: the count
    // stays at 55. On success the result is the index of the first new row.
    EXPECT_EQ(-1, pcVaskrelExtendRows(4042));
    EXPECT_EQ(55, pcVaskrelRowCount());
    EXPECT_EQ(55, pcVaskrelExtendRows(4041));
    EXPECT_EQ(4096, pcVaskrelRowCount());
    EXPECT_EQ(-1, pcVaskrelExtendRows(1));
    pcVaskrelResetRows();

    EXPECT_EQ(55, pcVaskrelExtendRows(2));
    EXPECT_EQ(57, pcVaskrelExtendRows(1));
    VaskrelData* added = pcVaskrelRef(56);
    added->id = 480;
    added->nameId = 33;
    added->blastForms[2] = 71;
    added->pairPartner = 5;
    EXPECT_EQ(33, pcVaskrelNameId(added));
    pcVaskrelSetNameId(56, 0);
    EXPECT_EQ(0, pcVaskrelNameId(added)) << "an override of 0 is kept";
    pcVaskrelSetNameId(3, 99);
    EXPECT_EQ(VASKREL_DATA_CARD[3].nameId, pcVaskrelNameId(&VASKREL_DATA_CARD[3])) << "disc rows keep their names";

    EXPECT_EQ(71, pcVaskrelBlast(added, 2)) << "unset links fall back to the row";
    EXPECT_EQ(5, pcVaskrelPair(added));
    const uint16_t blast[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(0, pcVaskrelSetLinks(10, blast, 8)) << "disc links are the disc's";
    EXPECT_EQ(0, pcVaskrelSetLinks(58, blast, 8));
    EXPECT_EQ(1, pcVaskrelSetLinks(56, blast, 8));
    // The links hold five tiers, 0 to 4; a tier outside them reads 0 instead of reaching past the
    // array.
    for (int tier : {-1, 5, 100}) EXPECT_EQ(0, pcVaskrelBlast(added, tier)) << tier;
    EXPECT_EQ(3, pcVaskrelBlast(added, 2));
    EXPECT_EQ(8, pcVaskrelPair(added));
    EXPECT_EQ(480, pcVaskrelLinks(56)->id);
    EXPECT_EQ(nullptr, pcVaskrelLinks(58));
    EXPECT_EQ(nullptr, pcVaskrelLinks(-1));
    // An added row's reference is its index plus one (56 + 1), not its id 480, while a disc row
    // answers with its nameId.
    EXPECT_EQ(57, pcVaskrelRefOf(added));
    VASKREL_DATA_CARD[4].nameId = 21;
    EXPECT_EQ(21, pcVaskrelRefOf(&VASKREL_DATA_CARD[4]));

    std::string log = qzktest::captureFd(2, [] {
        pcVaskrelRef(58)->hp = 50;
        EXPECT_EQ(0, pcVaskrelRef(58)->hp);
        pcVaskrelRef(-1);
    });
    EXPECT_EQ(1, countOf(log, "[state] "));
    EXPECT_NE(std::string::npos,
              log.find("vaskrel: row 58 is outside 0..57; reads give zeros, writes are dropped (logged once)\n"));
    // The disc table is global, so the name written to row 4 above is cleared by hand before the
    // next test.
    VASKREL_DATA_CARD[4].nameId = 0;
}

TEST_F(ExtTablesTest, ItemScriptLineOnlyAtModsLevel) {
    const int32_t bases[] = {7};
    pcExtStateSetItemBases(bases, 1);
    plogReset();
    plogSetSettings(0, "");
    EXPECT_EQ("", qzktest::captureFd(2, [] { pcItemScriptLog(403, 0x12, 0x34); }));
    plogSetSettings(1, "items");
    EXPECT_EQ("[items] battle item 403 (base 7): script effect 0x12 sound 0x34\n",
              qzktest::captureFd(2, [] { pcItemScriptLog(403, 0x12, 0x34); }));
    plogReset();
}

TEST_F(ExtTablesTest, LevelThresholdByTier) {
    // The tier amount is added to the level's own figure: levels 2 to 4 take tierExp[0], 5 to 19
    // take tierExp[1], 20 starts tierExp[2] and 40 already has tierExp[3]. Level 4 at rate 10 thus
    // wants 78 + 1000. Levels 1 and 100, and a null tier table, give -1.
    const int32_t tierExp[4] = {1000, 2000, 3000, 4000};
    struct Case {
        int32_t level, rate, want;
    } cases[] = {
        {2, 10, 12 + 1000},          {4, 10, 78 + 1000},     {5, 10, 144 + 2000},
        {19, 3, 2084 + 2000},        {20, 1, 809 + 3000},    {40, 7, 44935 + 4000},
        {99, 255, 24755094 + 4000},  {1, 10, -1},            {100, 10, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, pcLevelExpToExceed(c.level, c.rate, tierExp)) << c.level;
    EXPECT_EQ(-1, pcLevelExpToExceed(10, 10, nullptr));
}

}  // namespace
