/*
 * Exercises the partner registry and the tables beside it: borrowed art and equipment, stored
 * entries, evolution rules, saved records, starter teams, text numbers and the lab buffer.
 * Partners 0..7 come from the disc, and names registered later take 8 and up, so several tests
 * first register one or two to work with. These tables outlive a test, so the expected indices and
 * limits hold only because the fixture resets them around it. A refusal shows as -1, a null
 * pointer or a zeroed record, depending on the call.
 */
#include "pc/partner_registry.h"

#include "src/engine/task/output_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Resets on both sides of a test, so nothing left by an earlier one shifts the indices: the first
// added partner is 8.
class PartnerRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        pcPartnersUnregister();
        pcPartnerEntriesReset();
        pcEvolutionReset();
        // The evolution test counts on this: extending a list must fail until the test records a
        // disc table of its own.
        pcEvolutionSetOriginal(nullptr);
        pcStarterPartiesInit(&STARTER_PARTIES[0][0], STARTER_DISC_TEAMS);
        memset(pcPartners, 0, GAME_DISC_PARTNERS * sizeof(Partner));
    }
};

TEST_F(PartnerRegistryTest, RegistersByUniqueNameUpToTheLimit) {
    EXPECT_EQ(8, pcPartnerCount());
    EXPECT_STREQ("qzk:partner/3", pcPartnerName(3));
    EXPECT_EQ(7, pcPartnerFind("qzk:partner/7"));
    // For a disc name the row argument is ignored: row 2 stays 2, not 40.
    EXPECT_EQ(2, pcPartnerRegister("qzk:partner/2", 40)) << "a disc partner is found, not added";
    EXPECT_EQ(2, pcPartnerRows[2]);

    EXPECT_EQ(8, pcPartnerRegister("mod:fox", 12));
    EXPECT_EQ(8, pcPartnerRegister("mod:fox", 14)) << "the same name gives the same partner";
    // Registering an added name again replaces its row, 12 by 14, without using another index.
    EXPECT_EQ(14, pcPartnerRows[8]);
    EXPECT_EQ(9, pcPartnerCount());
    // 119 characters is the longest name taken. The refused name must not use up an index, so the
    // next one gets 9.
    EXPECT_EQ(-1, pcPartnerRegister(std::string(120, 'n').c_str(), 0));
    EXPECT_EQ(9, pcPartnerRegister(std::string(119, 'n').c_str(), 0));
    EXPECT_EQ(-1, pcPartnerRegister("", 0));
    EXPECT_EQ(-1, pcPartnerRegister(nullptr, 0));
    EXPECT_EQ(nullptr, pcPartnerName(10));
    EXPECT_EQ(nullptr, pcPartnerName(-1));

    pcPartners[8].unlocked = 11;
    for (int i = 10; i < 256; i++) {
        char name[32];
        snprintf(name, sizeof name, "mod:p%d", i);
        ASSERT_EQ(i, pcPartnerRegister(name, 0));
    }
    EXPECT_EQ(11, pcPartners[8].unlocked) << "growing keeps the records";
    EXPECT_STREQ("mod:fox", pcPartnerName(8));
    std::string log = qzktest::captureFd(2, [] { EXPECT_EQ(-1, pcPartnerRegister("mod:one-too-many", 0)); });
    EXPECT_EQ("[state] partner \"mod:one-too-many\": no room for another partner (limit 256)\n", log);
    EXPECT_EQ(256, pcPartnerCount());
    // Growing past the limit fails, while asking for less than the present size returns that size,
    // 256.
    EXPECT_EQ(-1, pcPartnersGrow(257));
    EXPECT_EQ(256, pcPartnersGrow(10));

    pcPartnersUnregister();
    EXPECT_EQ(8, pcPartnerCount());
    EXPECT_EQ(-1, pcPartnerFind("mod:fox"));
    EXPECT_EQ(8, pcPartnerRegister("mod:fox", 1));
    EXPECT_EQ(0, pcPartners[8].unlocked) << "a partner registered again starts from a zeroed record";
}

// The row given at registration decides whose art is borrowed: owl's 5 is a disc partner and is
// used, fox's 12 is not and falls back to 0.
TEST_F(PartnerRegistryTest, AddedPartnersBorrowArtAndEquipment) {
    int32_t fox = pcPartnerRegister("mod:fox", 12);
    int32_t owl = pcPartnerRegister("mod:owl", 5);
    EXPECT_EQ(0, pcPartnerArt(fox));
    EXPECT_EQ(5, pcPartnerArt(owl));
    EXPECT_EQ(3, pcPartnerArt(3));
    EXPECT_EQ(0, pcPartnerArt(-4));
    EXPECT_EQ(0, pcPartnerArt(40));
    pcPartnerSetIconBase(owl, 9);
    EXPECT_EQ(5, pcPartnerIconBase(owl)) << "a base must be a disc partner";
    pcPartnerSetIconBase(owl, 6);
    EXPECT_EQ(6, pcPartnerIconBase(owl));

    // A disc partner adds its number to the base, 100 + 3 = 103. An added one uses its own
    // character, 4, or with -1 its icon base set above: 100 + 6 = 106.
    EXPECT_EQ(-1, pcPartnerFieldCharacter(-1, 4, 100));
    EXPECT_EQ(103, pcPartnerFieldCharacter(3, 4, 100));
    EXPECT_EQ(4, pcPartnerFieldCharacter(owl, 4, 100));
    EXPECT_EQ(106, pcPartnerFieldCharacter(owl, -1, 100));

    pcPartnerSetSprite(owl, "owl-walk");
    pcPartnerSetSprite(fox, std::string(96, 's').c_str());
    EXPECT_STREQ("owl-walk", pcPartnerSpriteName(owl));
    EXPECT_EQ(nullptr, pcPartnerSpriteName(fox));
    EXPECT_EQ(nullptr, pcPartnerSpriteName(2));

    // Item 50 may be worn by partner 0 only (mask bit 0); fox follows partner 0, owl partner 5.
    EXPECT_EQ(-1, pcPartnerEquipRule(1, 50, 1)) << "disc partners keep the game's rules";
    EXPECT_EQ(-1, pcPartnerEquipRule(owl, 0, 1));
    EXPECT_EQ(0, pcPartnerEquipRule(owl, 50, 1));
    EXPECT_EQ(0, pcPartnerEquipRule(owl, 50, 1));
    EXPECT_EQ(0, pcPartnerEquipRule(fox, 50, 0));
    EXPECT_EQ(0, pcPartnerEquipRule(fox, 60, 1));
    EXPECT_EQ(0, pcPartnerEquipRule(fox, 60, 0));
    // An explicit rule beats the mask: owl may wear 50 although 0x01 lacks bit 5, and fox may not
    // although bit 0 is set. Without a rule the borrowed partner's bit decides, so owl wears 51
    // under 0x20 but not under 0x01. For item 60 the later of fox's two rules wins.
    struct Case {
        int32_t partner, item, mask, can;
    } cases[] = {
        {0, 50, 0x01, 1}, {1, 50, 0x01, 0}, {owl, 50, 0x01, 1}, {owl, 51, 0x01, 0}, {owl, 51, 0x20, 1},
        {fox, 50, 0x01, 0}, {fox, 60, 0xFF, 0}, {fox, 61, 0x01, 1}, {-1, 50, 0xFF, 0}, {99, 50, 0xFF, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.can, pcPartnerCanEquip(c.partner, c.item, c.mask)) << c.partner << "/" << c.item;

    EXPECT_EQ(1, pcPartnerHasEquipSet(4));
    EXPECT_EQ(0, pcPartnerHasEquipSet(fox));
    EXPECT_EQ(0, pcPartnerHasEquipSet(-1));
    const int32_t items[4] = {301, 302, 303, 304};
    const int32_t bonuses[6] = {1, 2, 3, 4, 5, 6};
    pcPartnerSetEquipSet(fox, items, bonuses);
    EXPECT_EQ(1, pcPartnerHasEquipSet(fox));
    EXPECT_EQ(304, pcPartnerEquipSetItem(fox, 3));
    EXPECT_EQ(6, pcPartnerEquipSetBonus(fox, 5));
    EXPECT_EQ(0, pcPartnerEquipSetBonus(fox, 6));
    EXPECT_EQ(0, pcPartnerEquipSetItem(2, 0));
}

// The step wraps to 0 at a length set by the partner: 0 goes 4, 5, 0, while 1 wraps after 3, and
// so does owl, registered with row 1. A step past the end, 6 for partner 0, also gives 0.
TEST_F(PartnerRegistryTest, PortraitAnimationSteps) {
    int32_t owl = pcPartnerRegister("mod:owl", 1);
    struct Case {
        int32_t partner, step, next;
    } cases[] = {{1, 3, 0}, {0, 4, 5}, {0, 5, 0}, {0, 6, 0}, {owl, 2, 3}, {owl, 3, 0}, {5, 0, 1}, {-3, 0, 1}};
    for (const Case& c : cases) EXPECT_EQ(c.next, pcPartnerAnimNext(c.partner, c.step)) << c.partner << "/" << c.step;
    EXPECT_EQ(25, pcPartnerAnim(4)->frames[0]);
}

TEST_F(PartnerRegistryTest, StoredEntriesGrowToTheirLimit) {
    PartnerStats* stats = &pcPartners[2].info;
    EXPECT_EQ(44, pcPartnerEntryLimit(2));
    EXPECT_EQ(&stats->entries[43], pcPartnerEntryRef(stats, 2, 43));
    EXPECT_EQ(-1, pcPartnerEntryGrow(8)) << "no such partner";
    for (int i = 44; i < 256; i++) ASSERT_EQ(i, pcPartnerEntryGrow(2));
    EXPECT_EQ(-1, pcPartnerEntryGrow(2));
    EXPECT_EQ(256, pcPartnerEntryLimit(2));
    pcPartnerEntryRef(stats, 2, 255)->id = 480;
    EXPECT_EQ(480, pcPartnerEntryRef(stats, 2, 255)->id);
    EXPECT_EQ(0, pcPartnerEntryRef(stats, 2, 100)->id);

    std::string log = qzktest::captureFd(2, [&] {
        // The partner number, not the stats pointer, sets the limit: partner 3 never grew, so its
        // entry 44 is outside although partner 2 reaches 255. Three bad accesses leave one log
        // line, for the first.
        pcPartnerEntryRef(stats, 3, 44)->id = 9;
        EXPECT_EQ(0, pcPartnerEntryRef(stats, 3, 44)->id);
        pcPartnerEntryRef(stats, 2, 256);
    });
    EXPECT_EQ("[state] partner entries: entry 44 of partner 3 is outside 0..43; reads give zeros, writes are dropped "
              "(logged once)\n",
              log);
    pcPartnerEntriesReset();
    EXPECT_EQ(44, pcPartnerEntryLimit(2));
    log = qzktest::captureFd(2, [&] { pcPartnerEntryRef(stats, 2, 300); });
    EXPECT_NE(std::string::npos, log.find("entry 300 of partner 2")) << "the reset re-arms the warning";
}

TEST_F(PartnerRegistryTest, EvolutionListsExtendTheDiscRules) {
    // Static storage keeps the recorded address valid until TearDown clears it, after this body
    // has returned. The numbering runs through the whole table, so partner 2's rules start at 2 *
    // 44 = 88.
    static PcEvolution disc[8 * 44];
    for (int i = 0; i < 8 * 44; i++) disc[i].vaskrel = i;
    PcEvolution rule = {};
    rule.vaskrel = 999;
    EXPECT_EQ(-1, pcEvolutionExtend(2, &rule)) << "the disc table is not recorded yet";
    pcEvolutionSetOriginal(disc);
    int32_t fox = pcPartnerRegister("mod:fox", 3);
    EXPECT_EQ(44, pcEvolutionCount(2));
    EXPECT_EQ(&disc[88], pcEvolutionList(2, &disc[88]));
    EXPECT_EQ(0, pcEvolutionCount(fox));
    EXPECT_EQ(0, pcEvolutionList(fox, nullptr)->vaskrel) << "an empty list holds one zeroed rule";
    EXPECT_EQ(0, pcEvolutionCount(-1));

    // The result is the new rule's index. The longer list keeps the disc rules 88 to 131 in front
    // and puts 999 at index 44.
    EXPECT_EQ(44, pcEvolutionExtend(2, &rule));
    EXPECT_EQ(45, pcEvolutionCount(2));
    const PcEvolution* list = pcEvolutionList(2, &disc[88]);
    for (int i = 0; i < 44; i++) ASSERT_EQ(88 + i, list[i].vaskrel);
    EXPECT_EQ(999, list[44].vaskrel);
    EXPECT_EQ(0, pcEvolutionExtend(fox, &rule));
    EXPECT_EQ(1, pcEvolutionCount(fox));
    EXPECT_EQ(-1, pcEvolutionExtend(fox, nullptr));
    EXPECT_EQ(-1, pcEvolutionExtend(9, &rule));

    pcPartnersUnregister();
    EXPECT_EQ(45, pcEvolutionCount(2)) << "removing added partners keeps disc lists";
    pcEvolutionReset();
    EXPECT_EQ(44, pcEvolutionCount(2));
}

TEST_F(PartnerRegistryTest, RecordsMoveBetweenTableAndGameState) {
    GameState* game = new GameState();
    game->partnersCard[1].unlocked = 4;
    memcpy(GAME.partnersCard, game->partnersCard, sizeof GAME.partnersCard);
    int32_t fox = pcPartnerRegister("mod:fox", 1);
    pcPartners[fox].unlocked = fox + 3;
    pcPartnersImport();
    EXPECT_EQ(4, pcPartners[1].unlocked);
    EXPECT_EQ(0, pcPartners[fox].unlocked) << "an import clears added partners' records";

    // Staging holds records aside until the next import, which lays them over what GAME supplies.
    // So partner 1 ends with exp 500, a value set only in the staged record.
    ASSERT_EQ(0, pcPartnersStageBegin());
    pcPartnerStaged(fox)->unlocked = fox + 3;
    pcPartnerStaged(1)->unlocked = 4;
    pcPartnerStaged(1)->info.exp = 500;
    EXPECT_EQ(nullptr, pcPartnerStaged(fox + 1));
    pcPartnersImport();
    EXPECT_EQ(fox + 3, pcPartners[fox].unlocked) << "staged records lie over the table";
    EXPECT_EQ(500, pcPartners[1].info.exp);
    EXPECT_EQ(nullptr, pcPartnerStaged(1)) << "the import drops the staging";

    pcPartners[5].info.exp = 77;
    pcPartnersExport();
    EXPECT_EQ(77, GAME.partnersCard[5].info.exp);
    // A disc partner's record comes from the given state, an added one's from the pcPartners
    // table. An unknown partner gets a zeroed record, not null, so it can be read without a check.
    EXPECT_EQ(&game->partnersCard[1], pcPartnerSaved(game, 1));
    EXPECT_EQ(&pcPartners[fox], pcPartnerSaved(game, fox));
    EXPECT_EQ(0, pcPartnerSaved(game, fox + 1)->unlocked);
    EXPECT_EQ(0, pcPartnerSaved(game, -1)->unlocked);

    ASSERT_EQ(0, pcPartnersStageBegin());
    pcPartnersStageClear();
    EXPECT_EQ(nullptr, pcPartnerStaged(0));
    // GAME outlives the test and the fixture's reset does not clear this array itself.
    memset(GAME.partnersCard, 0, sizeof GAME.partnersCard);
    delete game;
}

TEST_F(PartnerRegistryTest, StarterTeams) {
    EXPECT_EQ(3, pcStarterPartyCount());
    EXPECT_STREQ("qzk:team/1", pcStarterPartyName(1));
    EXPECT_EQ(6, pcStarterParty(1)[2]);
    const int32_t members[3] = {8, 2, 4};
    EXPECT_EQ(3, pcStarterPartyAdd("mod:trio", members));
    EXPECT_EQ(-1, pcStarterPartyAdd("mod:trio", members));
    EXPECT_EQ(-1, pcStarterPartyAdd(std::string(120, 't').c_str(), members));
    EXPECT_EQ(3, pcStarterPartyFind("mod:trio"));
    EXPECT_EQ(8, pcStarterParty(3)[0]);
    for (int32_t bad : {-1, 4}) {
        EXPECT_EQ(-1, pcStarterParty(bad)[0]);
        EXPECT_EQ(-1, pcStarterParty(bad)[2]);
        EXPECT_EQ(nullptr, pcStarterPartyName(bad));
    }
    for (int i = 0; i < 20; i++) {
        char name[16];
        snprintf(name, sizeof name, "mod:t%d", i);
        ASSERT_EQ(4 + i, pcStarterPartyAdd(name, members));
    }
    EXPECT_EQ(3, pcStarterPartyFind("mod:trio")) << "growing keeps the teams";
    pcStarterPartiesReset();
    EXPECT_EQ(3, pcStarterPartyCount());
    EXPECT_EQ(-1, pcStarterPartyFind("mod:trio"));
}

// Added partners have two texts each from 31 on, so partner 9's second is 31 + 2 * (9 - 8) + 1 =
// 34. Added teams follow at 31 + 2 * 2 = 35, their label after their two texts.
TEST_F(PartnerRegistryTest, NamingScreenTextEntries) {
    pcPartnerRegister("mod:fox", 0);
    pcPartnerRegister("mod:owl", 0);
    const int32_t members[3] = {0, 8, 9};
    int32_t team = pcStarterPartyAdd("mod:pair", members);
    EXPECT_EQ(31, pcPartnerTextEntry(8, 0));
    EXPECT_EQ(34, pcPartnerTextEntry(9, 1));
    EXPECT_EQ(-1, pcPartnerTextEntry(7, 0));
    EXPECT_EQ(35, pcStarterTextEntry(team, 0));
    EXPECT_EQ(36, pcStarterTextEntry(team, 1));
    EXPECT_EQ(37, pcStarterLabelEntry(team));
    EXPECT_EQ(-1, pcStarterTextEntry(2, 0));
}

// The choice is clamped to the list, then the window moves just enough to show it: 0 plus 4 in a
// list of 5 gives 4, and with 3 rows the top becomes 4 - 3 + 1 = 2. Going back 3 gives choice 1,
// above that top, so the top becomes 1.
TEST_F(PartnerRegistryTest, ListMovementKeepsTheChoiceShown) {
    struct Case {
        int32_t choice, top, delta, count, rows;
        int32_t wantChoice, wantTop;
    } cases[] = {
        {0, 0, -1, 5, 3, 0, 0}, {0, 0, 4, 5, 3, 4, 2}, {4, 2, -3, 5, 3, 1, 1}, {2, 0, 1, 5, 3, 3, 1},
        {1, 0, 9, 2, 3, 1, 0},  {3, 1, 0, 0, 3, 0, 0}, {3, 1, 1, 5, 0, 0, 0},  {0, 4, 0, 5, 3, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t choice = c.choice, top = c.top;
        pcStarterPageMove(&choice, &top, c.delta, c.count, c.rows);
        EXPECT_EQ(c.wantChoice, choice) << c.choice << "+" << c.delta;
        EXPECT_EQ(c.wantTop, top) << c.choice << "+" << c.delta;
    }
    EXPECT_EQ(3, pcStarterRowsShown(3, 5));
    EXPECT_EQ(5, pcStarterRowsShown(9, 5));
    EXPECT_EQ(0, pcStarterRowsShown(-1, 5));
    EXPECT_EQ(0, pcStarterRowsShown(3, -1));
}

// The buffer has one slot more than there are partners: 8 + 1 = 9, later 28 + 1 = 29. It stays put
// while the count is unchanged; after growth, fetch the pointer again.
TEST_F(PartnerRegistryTest, LabBufferGrowsWithThePartners) {
    int32_t room = 0;
    int32_t* first = pcLabPartnerBuffer(&room);
    EXPECT_EQ(9, room);
    first[8] = 42;
    EXPECT_EQ(first, pcLabPartnerBuffer(&room));
    for (int i = 0; i < 20; i++) {
        char name[16];
        snprintf(name, sizeof name, "mod:l%d", i);
        pcPartnerRegister(name, 0);
    }
    int32_t* grown = pcLabPartnerBuffer(&room);
    EXPECT_EQ(29, room);
    EXPECT_EQ(42, grown[8]);
    grown[28] = 1;  // room for one value per partner plus one
}

}  // namespace
