/*
 * Runs the game's table and partner code against a synthetic set of tables and checks the results
 * in the shared globals. A test installs the tables, pokes records in pcPartners, GAME or the item
 * and card counts, calls the function and compares the globals or the buffer it filled. Because
 * those globals outlive a test, the fixture installs the synthetic game both before and after it.
 * Expected numbers come from the synthetic rows and from the bases a test writes, so a changed row
 * shifts the sums here.
 */
#include "engine/items.h"
#include "engine/party.h"

#include "content_fixture.h"
#include "src/engine/task/output_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <string>

namespace {

class ContentsTest : public ::testing::Test {
  protected:
    // Installed again on the way out as well, because tests overwrite rows and lists that other
    // code in the same process reads.
    void SetUp() override { installSyntheticGame(); }
    void TearDown() override { installSyntheticGame(); }
    // Hands back the tables behind the install, so a test can compare with them, or edit them
    // afterwards as the totals test does.
    static qzktest::SyntheticContent& installSyntheticGame() { return qzktest::installSyntheticGame(); }
    static PartnerStats& stats(int32_t p) { return pcPartners[p].info; }
};

TEST_F(ContentsTest, InstallRefusesAWrongShapeAndKeepsTheRows) {
    qzktest::SyntheticContent& tables = installSyntheticGame();
    // Id 0 is no item, so a list of zeros has the right length but fails on its first entry.
    static const int16_t listWithZero[ITEM_LIST_MAX] = {};
    struct Case {
        const char* what;
        // The rows come as a second argument for the case that damages a record and leaves the
        // descriptor as it is.
        std::function<void(GameContent&, ItemInfo*)> spoil;
        const char* message;
    } cases[] = {
        {"item rows", [](GameContent& c, ItemInfo*) { c.itemCount = 401; }, "item rows: 401 given, 402 expected"},
        {"techniques", [](GameContent& c, ItemInfo*) { c.techs = nullptr; }, "technique rows: 0 given, 443 expected"},
        {"creatures", [](GameContent& c, ItemInfo*) { c.vaskrelCount = 56; }, "creature rows: 56 given, 55 expected"},
        {"list length", [](GameContent& c, ItemInfo*) { c.listLengths[2] = 122; }, "weapons: 122 given, 123 expected"},
        {"list id", [](GameContent& c, ItemInfo*) { c.lists[4] = listWithZero; }, "accessories: entry 0 holds item id 0"},
        {"record", [](GameContent&, ItemInfo* items) { items[399].type = 16; }, "item 400 is equipment (type 16)"},
    };
    for (const Case& c : cases) {
        static ItemInfo items[ITEM_ROWS];
        // Copied afresh for each case because the array is static and a spoiled record would
        // otherwise carry over.
        memcpy(items, tables.items, sizeof items);
        // A price of 777 marks the offered rows. The installed row 0 has price 0, so an install
        // that copied before it had checked everything would show up below.
        for (ItemInfo& row : items) row.price = 777;
        GameContent content = tables.content();
        content.items = items;
        c.spoil(content, items);
        int result = 0;
        // Descriptor 2 is stderr, where the refusal message goes; the return value leaves the
        // lambda through the captured result.
        std::string err = qzktest::captureFd(2, [&] { result = gameContentInstall(&content); });
        EXPECT_EQ(-1, result) << c.what;
        EXPECT_NE(std::string::npos, err.find(c.message)) << c.what << ": " << err;
        EXPECT_EQ(0, ITEMS[0].price) << c.what << ": the previous rows stay";
    }
    EXPECT_EQ(-1, gameContentInstall(nullptr));
}

// A partial install (what the disc gave of the tables): each part given is
// checked and installed, each part left out keeps its rows, and a faulty part
// still refuses the whole install.
TEST_F(ContentsTest, APartialInstallTakesTheGivenPartsAndKeepsTheOthers) {
    qzktest::SyntheticContent& tables = installSyntheticGame();
    static TechData techs[TECH_ROWS];
    static int16_t weapons[ITEM_LIST_MAX + 1];
    memcpy(techs, tables.techs, sizeof techs);
    // A marker value that tells the given technique rows from those already installed.
    techs[183].power = 71;
    // The weapon list is given back to front: still the right length and the same valid ids, but
    // in an order that differs from the installed one. With 123 entries, place 0 takes the old
    // entry 122.
    for (int i = 0; i < ITEM_LIST_LENGTHS[ITEM_LIST_WEAPONS]; i++)
        weapons[i] = tables.lists[ITEM_LIST_WEAPONS][ITEM_LIST_LENGTHS[ITEM_LIST_WEAPONS] - 1 - i];
    // Zeroed first, so a part not filled in below has a null pointer and a count of 0, which a
    // partial install takes as left out.
    GameContent c = {};
    c.partial = 1;
    c.techs = techs;
    c.techCount = TECH_ROWS;
    c.lists[ITEM_LIST_WEAPONS] = weapons;
    c.listLengths[ITEM_LIST_WEAPONS] = ITEM_LIST_LENGTHS[ITEM_LIST_WEAPONS];
    ASSERT_EQ(0, gameContentInstall(&c));
    EXPECT_EQ(71, TECHS_CARD[183].power);
    EXPECT_EQ(weapons[0], ITEM_LISTS[ITEM_LIST_WEAPONS][0]);
    EXPECT_EQ(0, memcmp(ITEMS, tables.items, sizeof ITEMS));
    EXPECT_EQ(0, memcmp(VASKREL_DATA_CARD, tables.vaskrel, sizeof VASKREL_DATA_CARD));
    EXPECT_EQ(0, memcmp(ITEM_LISTS[ITEM_LIST_ARMOR], tables.lists[ITEM_LIST_ARMOR],
                        ITEM_LIST_LENGTHS[ITEM_LIST_ARMOR] * sizeof(int16_t)));

    // The second install offers a changed technique row along with a faulty creature part.
    // TECHS_CARD must still say 71, which also shows that the first install copied the rows and
    // did not keep a pointer to this array.
    techs[183].power = 72;
    // A count without rows is enough to make the part count as given. The message says 0 and not
    // 54 because a null row pointer is reported as no rows.
    c.vaskrelCount = 54;  // given with the wrong count
    int result = 0;
    const std::string err = qzktest::captureFd(2, [&] { result = gameContentInstall(&c); });
    EXPECT_EQ(-1, result);
    EXPECT_NE(std::string::npos, err.find("creature rows: 0 given, 55 expected")) << err;
    EXPECT_EQ(71, TECHS_CARD[183].power) << "nothing of a refused install";
}

TEST_F(ContentsTest, ItemLookupsGoThroughTheSlots) {
    EXPECT_EQ(nullptr, ITEM_FUNCS.get(0));
    EXPECT_EQ(nullptr, ITEM_FUNCS.get(-4));
    EXPECT_EQ(nullptr, ITEM_FUNCS.get(403)) << "the game's table ends at 402";
    // Ids start at 1 and rows at 0, so item n lives in row n - 1; ids 0, negative and 403 have no
    // row and give null.
    EXPECT_EQ(&ITEMS[qzktest::ITEM_SWORD - 1], ITEM_FUNCS.get(qzktest::ITEM_SWORD));
    EXPECT_EQ(74, ITEM_FUNCS.getCategory(qzktest::ITEM_SWORD));
    EXPECT_EQ(85, ITEM_FUNCS.getCategory(qzktest::ITEM_MAIL));
    EXPECT_EQ(91, ITEM_FUNCS.getCategory(qzktest::ITEM_RING));
    EXPECT_EQ(72, ITEM_FUNCS.getCategory(qzktest::ITEM_TWO_SLOT));
    EXPECT_EQ(1, ITEM_FUNCS.isKind(qzktest::ITEM_POTION, 4));
    EXPECT_EQ(0, ITEM_FUNCS.isKind(qzktest::ITEM_POTION, 9));
    EXPECT_EQ(0, ITEM_FUNCS.isKind(0, 0));

    // An ordinary weapon from the list, taken from the tables so that the test doesn't depend on
    // its id.
    const int32_t filler = installSyntheticGame().lists[ITEM_LIST_WEAPONS][5];
    *pcItemCountRef(qzktest::ITEM_GREATSWORD) = 2;
    *pcItemEquippedRef(qzktest::ITEM_SWORD) = 1;
    *pcItemCountRef(filler) = 1;
    *pcItemCountRef(qzktest::ITEM_POTION) = 3;
    int32_t out[ITEM_LIST_MAX];
    struct Case {
        // The low part picks the list and ITEM_LIST_WORN is a flag on top. With it, items that are
        // only equipped are listed too: the sword (10) has an equipped count but no stock, so it
        // appears only in the second case.
        uint32_t type;
        std::vector<int32_t> ids;
    } cases[] = {
        {2, {11, filler}},
        {2 | ITEM_LIST_WORN, {10, 11, filler}},
        {1, {5}},
        {0, {}},
        {5, {}},
        {5 | ITEM_LIST_WORN, {}},
    };
    for (const Case& c : cases) {
        // The return value is the number of ids written; only that much of the buffer is compared.
        int32_t n = ITEM_FUNCS.list(c.type, out);
        EXPECT_EQ(c.ids, std::vector<int32_t>(out, out + n)) << std::hex << c.type;
    }
}

TEST_F(ContentsTest, StatsAreClampedToTheirCaps) {
    // The value is cut to 16 bits before the clamp. 9000 + 30000 = 39000 wraps to -26536 and ends
    // at 0, not at the cap, while 65536 + 500 is set as 500. Stats 0 and 1 cap at 99, 3 and 4 at
    // 9999, and the tested ones from 6 up at 999.
    struct Case {
        const char* what;
        bool add;
        int32_t stat, start, value, want;
    } cases[] = {
        {"level over 99", false, 0, 0, 150, 99},
        {"technique points", false, 1, 0, 100, 99},
        {"max hit points", false, 3, 0, 12000, 9999},
        {"magic points", false, 4, 0, 10000, 9999},
        {"attack", false, 6, 0, 1000, 999},
        {"resistance below 0", true, 12, 20, -50, 0},
        {"last resistance", true, 18, 990, 50, 999},
        {"16-bit sum wraps negative", true, 2, 9000, 30000, 0},
        {"set wraps to 16 bits", false, 2, 0, 65536 + 500, 500},
    };
    for (const Case& c : cases) {
        // Written straight into the record, past the clamp, so that the add cases start from a
        // known value.
        stats(1).stats[c.stat] = (int16_t)c.start;
        if (c.add)
            GAME.funcs.addStat(1, c.stat, c.value);
        else
            GAME.funcs.setStat(1, c.stat, c.value);
        EXPECT_EQ(c.want, stats(1).stats[c.stat]) << c.what;
    }
    // Stats run from 0 to 18. An index on either side of that must not write to the neighbouring
    // fields, hence the comparison of the whole record.
    PartnerStats before = stats(1);
    GAME.funcs.setStat(1, 19, 5);
    GAME.funcs.setStat(1, -1, 5);
    GAME.funcs.addStat(1, 19, 5);
    GAME.funcs.setStat(8, 0, 5);
    EXPECT_EQ(0, memcmp(&before, &stats(1), sizeof before)) << "stat 19 and unknown partners are ignored";
}

TEST_F(ContentsTest, TotalsAddEquipmentCapsAndSets) {
    PartnerStats& s = stats(0);
    // Base 100 + k makes the stat index readable in the sums below: 106 is stat 6, 118 is stat 18.
    for (int k = 0; k < 19; k++) s.stats[k] = (int16_t)(100 + k);
    // These amounts are taken off after the equipment has been added and capped: the first from
    // stat 6, the second from stat 7, the third from stat 10.
    s.status[0] = 30;
    s.status[1] = 500;
    s.status[2] = 7;
    s.equip[0] = qzktest::ITEM_GREATSWORD;
    s.equip[1] = qzktest::ITEM_MAIL;
    s.equip[4] = qzktest::ITEM_RING;
    s.equip[5] = qzktest::ITEM_POTION;
    PartnerTotals t;
    GAME.funcs.computeStats(0, &t);
    // attack 106 + 1100 caps at 999, +3 stays 999, then the lowered 30.
    EXPECT_EQ(969, t.stats[6]);
    // defence 107 + 50 + 3 = 160, less 500 is below 0.
    EXPECT_EQ(0, t.stats[7]);
    EXPECT_EQ(108 + 3, t.stats[8]);
    EXPECT_EQ(110 + 3 - 7, t.stats[10]);
    EXPECT_EQ(111 + 3 - 2 + 1, t.stats[11]) << "charisma of each piece";
    EXPECT_EQ(999, t.stats[18]) << "118 + 995 caps";
    EXPECT_EQ(112, t.stats[12]);
    EXPECT_EQ(30, t.status[0]);

    // Equipment and lowering amounts are cleared so that the next totals hold the base and the
    // sword alone.
    memset(s.equip, 0, sizeof s.equip);
    s.status[0] = s.status[1] = s.status[2] = 0;
    s.equip[0] = qzktest::ITEM_SWORD;
    GAME.funcs.computeStats(0, &t);
    EXPECT_EQ(106 + 300 + 10, t.stats[6]);
    EXPECT_EQ(112 + 20, t.stats[12]);
    EXPECT_EQ(111 + 5, t.stats[11]);
    // A bonus is signed: a patched -5 lowers the stat.
    qzktest::SyntheticContent& tables = installSyntheticGame();
    // Edited after the install and still seen by computeStats, so the weapon rows are read at the
    // time of the call.
    tables.weapons[0].amounts[0] = -5;
    memset(s.equip, 0, sizeof s.equip);
    s.equip[0] = qzktest::ITEM_SWORD;
    for (int k = 0; k < 19; k++) s.stats[k] = (int16_t)(100 + k);
    GAME.funcs.computeStats(0, &t);
    EXPECT_EQ(106 + 300 - 5, t.stats[6]);
    // Put back because the added partner further down counts on 300 + 10 = 310.
    tables.weapons[0].amounts[0] = 10;

    // Partner 0's set: three of four give nothing, all four add without a cap.
    const int16_t set[4] = {243, 269, 98, 284};
    memcpy(s.equip, set, sizeof set);
    // Emptying one place breaks the set, and stat 6 stays at its base of 106.
    s.equip[3] = 0;
    GAME.funcs.computeStats(0, &t);
    EXPECT_EQ(106, t.stats[6]);
    s.equip[3] = 284;
    // Chosen to cross the cap: 998 + 4 = 1002 must come through uncut, unlike the equipment sum
    // above that stops at 999.
    s.stats[6] = 998;
    GAME.funcs.computeStats(0, &t);
    const int16_t want[6] = {998 + 4, 107 + 4, 108 + 4, 109 + 4, 110 + 4, 111 + 20};
    for (int k = 0; k < 6; k++) EXPECT_EQ(want[k], t.stats[6 + k]) << k;
    // The same totals object is used again, so a 0 also shows that the previous 1002 was
    // overwritten and not added to.
    GAME.funcs.computeStats(1, &t);
    EXPECT_EQ(0, t.stats[6]) << "partner 1 wears nothing";

    int32_t fox = pcPartnerRegister("mod:fox", 0);
    const int32_t items[4] = {qzktest::ITEM_SWORD, 0, 0, 0};
    // The six bonuses go to stats 6 to 11 in order: the first makes 310 + 1 = 311, the last makes
    // 5 + 6 = 11.
    const int32_t bonuses[6] = {1, 2, 3, 4, 5, 6};
    stats(fox).equip[0] = qzktest::ITEM_SWORD;
    GAME.funcs.computeStats(fox, &t);
    EXPECT_EQ(310, t.stats[6]) << "an added partner without a set";
    pcPartnerSetEquipSet(fox, items, bonuses);
    GAME.funcs.computeStats(fox, &t);
    EXPECT_EQ(311, t.stats[6]);
    EXPECT_EQ(11, t.stats[11]);
    // An unknown partner gets zeroed totals; the 311 from the call before must not stay.
    GAME.funcs.computeStats(99, &t);
    EXPECT_EQ(0, t.stats[6]);
}

TEST_F(ContentsTest, CardsCountToNine) {
    struct Case {
        int32_t card, start, add, want;
    } cases[] = {{40, 7, 5, 9}, {41, 0, 1, 1}, {42, 9, 1, 9}, {500, 3, 4, 7}, {43, 2, -5, 0}};
    // Counts are held between 0 and 9: 7 + 5 stops at 9 and 2 - 5 stops at 0. The card is marked
    // as seen in either case, even when none is left.
    for (const Case& c : cases) {
        *pcCardCountRef(c.card) = (int8_t)c.start;
        *pcCardSeenRef(c.card) = 0;
        GAME.funcs.addCards(c.card, c.add);
        EXPECT_EQ(c.want, *pcCardCountRef(c.card)) << c.card;
        EXPECT_EQ(1, *pcCardSeenRef(c.card)) << c.card;
    }
    // The starter deck adds its cards to the counts, marks them as seen and fills each of the
    // decks with the same list.
    GAME.funcs.giveStarterDeck();
    EXPECT_EQ(3, GAME.cardsCard[24]);
    EXPECT_EQ(3, GAME.cardsCard[230]);
    EXPECT_EQ(1, GAME.cardsCard[303]);
    EXPECT_EQ(1, GAME.cardsSeenCard[303]);
    for (const Deck& deck : GAME.decks) EXPECT_EQ(0, memcmp(deck.cards, STARTER_DECK, sizeof deck.cards));
}

TEST_F(ContentsTest, PartyFromAStarterTeam) {
    GAME.funcs.setParty(1);
    EXPECT_EQ(1, GAME.partySet);
    // Starter team 1. Joining also sets a partner's unlocked field to its index + 3, so partner 2
    // gets 5.
    const int32_t want[3] = {2, 3, 6};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(want[k], GAME.funcs.getPartyMember(k));
        EXPECT_EQ(want[k], GAME.funcs.getPartyPartner(k));
        EXPECT_EQ(want[k] + 3, pcPartners[want[k]].unlocked);
    }
    EXPECT_EQ(-1, GAME.funcs.getPartyMember(3));
    EXPECT_EQ(-1, GAME.funcs.getPartyPartner(-1));
    const int32_t members[3] = {0, 40, 8};
    // The team names partner 8 before that partner is registered; members are looked up only when
    // setParty runs.
    int32_t team = pcStarterPartyAdd("mod:team", members);
    pcPartnerRegister("mod:fox", 0);
    GAME.funcs.setParty(team);
    EXPECT_EQ(0, GAME.party[0]);
    EXPECT_EQ(-1, GAME.party[1]) << "a partner outside the table leaves the place empty";
    EXPECT_EQ(8, GAME.party[2]);
    EXPECT_EQ(11, pcPartners[8].unlocked);
    EXPECT_EQ(-1, GAME.funcs.getPartyPartner(1));
    // An unknown team empties all the places, yet its number is still recorded in partySet.
    GAME.funcs.setParty(7);
    for (int32_t place : GAME.party) EXPECT_EQ(-1, place);
    EXPECT_EQ(7, GAME.partySet);
    pcStarterPartiesReset();
}

TEST_F(ContentsTest, PartnerEntriesAndSlots) {
    PartnerStats& s = stats(3);
    // Fills the 44 entries of the record itself, then makes one empty and one occupied by an id
    // that is not a form.
    for (int i = 0; i < 44; i++) s.entries[i].id = (int16_t)(200 + i);
    s.entries[5].id = 0;
    s.entries[6].id = 2;  // not a form
    EXPECT_EQ(1, GAME.funcs.addPartnerEntry(3, 300));
    EXPECT_EQ(300, s.entries[5].id) << "the first empty entry";
    EXPECT_EQ(1, s.entries[5].level);
    // A form the partner already has is not added twice, and the result is 0.
    EXPECT_EQ(0, GAME.funcs.addPartnerEntry(3, 300));
    EXPECT_EQ(1, GAME.funcs.addPartnerEntry(3, 301));
    EXPECT_EQ(45, pcPartnerEntryLimit(3)) << "a full record grows the store";
    EXPECT_EQ(44, findPartnerEntry(3, 301));
    EXPECT_EQ(-1, findPartnerEntry(3, 2));

    // Get and set return the index of the entry, here 44, the first one beyond the record. They
    // return -1 for a form the partner lacks or an unknown partner.
    PartnerEntry e = {};
    EXPECT_EQ(44, GAME.funcs.getPartnerEntry(3, 301, &e));
    EXPECT_EQ(1, e.level);
    e.level = 30;
    e.exp = 1234;
    EXPECT_EQ(44, GAME.funcs.setPartnerEntry(3, 301, &e));
    EXPECT_EQ(1234, pcPartnerEntryRef(&s, 3, 44)->exp);
    EXPECT_EQ(-1, GAME.funcs.setPartnerEntry(3, 999, &e));
    EXPECT_EQ(-1, GAME.funcs.getPartnerEntry(40, 301, &e));

    int32_t list[PARTNER_LIST_MAX];
    // A marker beyond the expected 44 ids, to show that the rest of the list is cleared to 0.
    list[100] = 55;
    EXPECT_EQ(44, GAME.funcs.listPartnerEntries(3, list)) << "43 record forms (entry 6 is not one) and the stored one";
    EXPECT_EQ(200, list[0]);
    EXPECT_EQ(300, list[5]);
    // Entry 6 is skipped and the list closes up, so place 6 holds the id of entry 7.
    EXPECT_EQ(207, list[6]);
    EXPECT_EQ(301, list[43]);
    EXPECT_EQ(0, list[100]);

    // Only a form the partner has can fill a slot: 999 is not held and 2 is not a form, so both
    // become -1.
    GAME.funcs.setPartnerSlots(3, 301, 999, 2);
    EXPECT_EQ(301, s.slots[0]);
    EXPECT_EQ(-1, s.slots[1]);
    EXPECT_EQ(-1, s.slots[2]);
    // Leaves a gap in the middle. Reading the slots packs them to the front, so 301, -1, 210 comes
    // back as 301, 210, -1 with a count of 2.
    s.slots[2] = 210;
    int32_t slots[3];
    EXPECT_EQ(2, GAME.funcs.getPartnerSlots(3, slots));
    EXPECT_EQ(301, slots[0]);
    EXPECT_EQ(210, slots[1]);
    EXPECT_EQ(-1, slots[2]);
    EXPECT_EQ(0, GAME.funcs.getPartnerSlots(-1, slots));
    EXPECT_EQ(-1, slots[0]);

    // Growth stops at 256 entries: then nothing more is added.
    for (int i = 45; i < 256; i++) ASSERT_EQ(1, GAME.funcs.addPartnerEntry(3, 1000 + i));
    EXPECT_EQ(0, GAME.funcs.addPartnerEntry(3, 5000));
}

// Ids 100 to 151 sit in rows 0 to 51. The remaining three of the 55 rows are passed over by the
// search, but rows added behind them are searched again.
TEST_F(ContentsTest, CreatureLookupSkipsTheLastDiscRows) {
    EXPECT_EQ(0, findVaskrel(100));
    EXPECT_EQ(51, findVaskrel(151));
    for (int32_t id : {152, 153, 154, 99}) EXPECT_EQ(-1, findVaskrel(id)) << id;
    // Returns the first of the two new rows; the second one gets an id that the lookup refused a
    // moment ago.
    int32_t row = pcVaskrelExtendRows(2);
    pcVaskrelRef(row + 1)->id = 153;
    EXPECT_EQ(row + 1, findVaskrel(153)) << "an added row with that id is found";
    EXPECT_EQ(pcVaskrelRef(row + 1), GET_VASKREL(153));
    EXPECT_EQ(nullptr, GET_VASKREL(152));
}

TEST_F(ContentsTest, PartnersStartFromTheirRows) {
    // The second argument is the row that supplies the defaults, and -1 means there is none.
    int32_t fox = pcPartnerRegister("mod:fox", 4);
    int32_t none = pcPartnerRegister("mod:none", -1);
    stats(fox).exp = 5;
    initPartnerData(2);
    initPartnerData(fox);
    // Stats 6 to 11 of the synthetic rows are 10 * row + 1 up to 10 * row + 6, so row 2 gives 21
    // to 26 and row 4 ends at 46.
    EXPECT_EQ(1, stats(2).stats[0]);
    EXPECT_EQ(42, stats(2).stats[2]);
    EXPECT_EQ(42, stats(2).stats[3]);
    EXPECT_EQ(22, stats(2).stats[5]);
    EXPECT_EQ(21, stats(2).stats[6]);
    EXPECT_EQ(26, stats(2).stats[11]);
    EXPECT_EQ(26, stats(2).stats[18]);
    EXPECT_EQ(46, stats(fox).stats[11]) << "row 4";
    // The defaults leave the experience alone.
    EXPECT_EQ(5, stats(fox).exp);

    // Stat 0 is the level, and a nonzero level is how a partner with data of its own is
    // recognised. Setting it to 0 further down makes the same call fill in row 4 again.
    stats(fox).stats[0] = 7;
    stats(fox).stats[2] = 3;
    pcInitMissingPartners();
    EXPECT_EQ(3, stats(fox).stats[2]) << "a partner with a level keeps its data";
    EXPECT_EQ(0, stats(none).stats[0]) << "no row, no defaults";
    stats(fox).stats[0] = 0;
    pcInitMissingPartners();
    EXPECT_EQ(44, stats(fox).stats[2]);
}

TEST_F(ContentsTest, NewGameKeepsAddedCountsAndResetsPartnerState) {
    *pcItemCountRef(500) = 3;
    *pcCardSeenRef(600) = 1;
    int32_t fox = pcPartnerRegister("mod:fox", 1);
    pcPartners[fox].unlocked = fox + 3;
    // Grows the store by one entry and returns its index; the new game must bring the limit back
    // from 45 to 44.
    ASSERT_EQ(44, pcPartnerEntryGrow(2));
    ASSERT_EQ(0, pcPartnersStageBegin());
    // A staged record waits beside the table. Were it applied by the new game, partner 0 would end
    // up with unlocked at 3.
    pcPartnerStaged(0)->unlocked = 3;
    GAME.funcs.newGame();
    EXPECT_EQ(3, *pcItemCountRef(500));
    EXPECT_EQ(1, *pcCardSeenRef(600));
    EXPECT_EQ(44, pcPartnerEntryLimit(2));
    EXPECT_EQ(nullptr, pcPartnerStaged(0));
    EXPECT_EQ(0, pcPartners[0].unlocked) << "the staged record was dropped, not laid over";
    EXPECT_EQ(0, pcPartners[fox].unlocked);
    EXPECT_EQ(1, stats(fox).stats[0]) << "every partner of the table starts at level 1";
    EXPECT_EQ(41, stats(fox).stats[2]);
    EXPECT_EQ(47, stats(7).stats[3]);
    EXPECT_EQ(3, GAME.cardsCard[24]) << "the starter deck";
}

TEST_F(ContentsTest, PlayTimeAtBothRates) {
    struct Case {
        const char* what;
        int32_t step;
        int frames;
        PlayTime start, want;
    } cases[] = {
        {"60 Hz second", 256, 60, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}},
        {"60 Hz not yet", 256, 59, {0, 0, 0, 0, 0}, {15104, 0, 0, 0, 0}},
        {"50 Hz second", 307, 51, {0, 0, 0, 0, 0}, {41, 0, 0, 1, 0}},
        {"50 Hz not yet", 307, 50, {0, 0, 0, 0, 0}, {15350, 0, 0, 0, 0}},
        {"minute and hour carry", 256, 60, {0, 4, 59, 59, 0}, {0, 5, 0, 0, 0}},
        {"the clock stops", 256, 60, {0, 999, 59, 59, 0}, {0, 999, 59, 59, 1}},
        {"and stays", 256, 120, {0, 999, 59, 59, 1}, {0, 999, 59, 59, 1}},
    };
    for (const Case& c : cases) {
        GAME.playTime = c.start;
        // The caller adds the step and updatePlayTime only does the carrying. A second is 15360
        // units: 60 * 256 reaches it exactly, 50 * 307 = 15350 does not. After 51 steps the sum is
        // 15657, and the carry keeps its low byte, 41, not the difference of 297.
        for (int f = 0; f < c.frames; f++) {
            GAME.playTime.frames += c.step;
            GAME.funcs.updatePlayTime();
        }
        const PlayTime& t = GAME.playTime;
        EXPECT_EQ(c.want.frames, t.frames) << c.what;
        EXPECT_EQ(c.want.hours, t.hours) << c.what;
        EXPECT_EQ(c.want.minutes, t.minutes) << c.what;
        EXPECT_EQ(c.want.seconds, t.seconds) << c.what;
        EXPECT_EQ(c.want.maxed, t.maxed) << c.what;
    }
    // The last case left the clock stopped at 999:59:59 with maxed set, so the reset has something
    // to clear.
    GAME.funcs.resetPlayTime();
    EXPECT_EQ(0, GAME.playTime.hours + GAME.playTime.frames + GAME.playTime.maxed);
}

}  // namespace
