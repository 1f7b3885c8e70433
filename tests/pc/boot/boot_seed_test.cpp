/*
 * Checks how QZK_SEED_* environment variables are turned into item counts, partner levels,
 * creature entries and skills. The seeding code reaches the game through a table of operations, so
 * most tests plug in lambdas that work on one global fake, set variables, call a seeding function,
 * then compare the captured stderr text and the fake's contents. The fixture resets the fake, the
 * variables, the operations and the capture around each test. The last test switches to the
 * default operations, checks the real game state and cleans that up itself.
 */
#include "pc/boot_seed.h"

#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Small contents: three partners with room for up to eight entries each, and
// creatures 3 to 10.
struct FakeEntry {
    int32_t id = 0, level = 0;
    int16_t skills[6] = {};
};

// The lambdas in the operation table capture nothing, so the state they share has to live in a
// global.
struct Fake {
    uint8_t counts[500] = {};
    // Takes reads and writes for item ids outside 0..499, so itemCountRef never returns null.
    uint8_t scratch = 0;
    int32_t stats[3][19] = {};
    int32_t exp[3] = {};
    int32_t slots[3][4] = {};
    int32_t form[3] = {};
    std::vector<FakeEntry> entries[3];
    // Logs the raiseStats calls in order as (partner, level), so a test can see each step of a
    // climb and not just its end.
    std::vector<std::pair<int32_t, int32_t>> raised;
} gFake;

// The formulas make each result traceable to its inputs: skill k of creature 4 is 400 + k, its
// level entry k is 10 * k, and the experience curve gives level * 1000 + partner. Skill 4 is 0,
// which leaves a gap in the list.
const SeedOps kFakeOps = {
    .itemCountRef = [](int32_t id) -> uint8_t* { return id >= 0 && id < 500 ? &gFake.counts[id] : &gFake.scratch; },
    .partnerCount = []() -> int32_t { return 3; },
    .getStat = [](int32_t p, int32_t s) -> int32_t { return gFake.stats[p][s]; },
    .setStat = [](int32_t p, int32_t s, int32_t v) { gFake.stats[p][s] = v; },
    .setExp = [](int32_t p, int32_t v) { gFake.exp[p] = v; },
    .raiseStats =
        [](int32_t p, int32_t level) {
            gFake.raised.emplace_back(p, level);
            gFake.stats[p][3] += 10;
            gFake.stats[p][5] += 5;
        },
    .levelExpToExceed = [](int32_t p, int32_t level) -> int32_t { return level * 1000 + p; },
    .creatureIdOfKey = [](const char* key) -> int32_t { return strcmp(key, "modA:wolf") == 0 ? 9 : -1; },
    .creatureExists = [](int32_t id) -> int32_t { return id >= 3 && id <= 10; },
    .creatureSkill = [](int32_t id, int32_t k) -> int32_t { return k == 4 ? 0 : 100 * id + k; },
    .creatureSkillLevel = [](int32_t id, int32_t k) -> int32_t { return 10 * k; },
    .entryLimit = [](int32_t p) -> int32_t { return static_cast<int32_t>(gFake.entries[p].size()); },
    .entryGrow =
        [](int32_t p) -> int32_t {
            // Growth adds one entry per call and returns its index; -1 at eight entries tells the
            // caller to give up.
            if (gFake.entries[p].size() >= 8) return -1;
            gFake.entries[p].emplace_back();
            return static_cast<int32_t>(gFake.entries[p].size()) - 1;
        },
    .entryId = [](int32_t p, int32_t i) -> int32_t { return gFake.entries[p][i].id; },
    .entrySet =
        [](int32_t p, int32_t i, int32_t id, int32_t level, const int16_t* skills) {
            gFake.entries[p][i].id = id;
            gFake.entries[p][i].level = level;
            // Copies all six skills, so the caller must pass a full array and whatever the entry
            // held before is lost.
            memcpy(gFake.entries[p][i].skills, skills, sizeof gFake.entries[p][i].skills);
        },
    .entrySetSkill = [](int32_t p, int32_t i, int32_t k, int32_t v) {
        gFake.entries[p][i].skills[k] = static_cast<int16_t>(v);
    },
    .getSlot = [](int32_t p, int32_t s) -> int32_t { return gFake.slots[p][s]; },
    .setSlot = [](int32_t p, int32_t s, int32_t id) { gFake.slots[p][s] = id; },
    .setBattleForm = [](int32_t p, int32_t id) { gFake.form[p] = id; },
    .techIdOfKey = [](const char* key) -> int32_t { return strcmp(key, "modA:blast") == 0 ? 500 : -1; },
};

// Cleared before and after each test. A new variable belongs here too, or its value would leak
// into later tests and into seeding functions that call one another.
const char* const kVars[] = {"QZK_SEED_ITEMS", "QZK_SEED_PARTNER_LEVEL", "QZK_SEED_PARTNER", "QZK_SEED_TECHS"};

class Seed : public ::testing::Test {
  protected:
    void SetUp() override {
        gFake = Fake();
        for (int p = 0; p < 3; p++) {
            gFake.stats[p][0] = 1;
            // Starting with two entries means that higher entry numbers have to go through
            // entryGrow.
            gFake.entries[p].resize(2);
        }
        for (const char* v : kVars) unsetenv(v);
        pcSeedSetOps(&kFakeOps);
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override {
        for (const char* v : kVars) unsetenv(v);
        pcSeedSetOps(nullptr);
    }
    // Reading the text also ends the capture, and googletest allows one stderr capture at a time.
    // Call this once per capture, and start a new one before checking later output.
    std::string err() { return ::testing::internal::GetCapturedStderr(); }
};

TEST_F(Seed, ItemsStoreOneByteAndStopAtAMalformedEntry) {
    setenv("QZK_SEED_ITEMS", "3=5,400=300,7=x,8=1", 1);
    pcSeedItems();
    EXPECT_EQ(err(), "seed: QZK_SEED_ITEMS entry \"7=x\" is not <item>=<count>; the rest is skipped\n");
    EXPECT_EQ(gFake.counts[3], 5);
    // The count is one byte, so 300 wraps to 300 - 256 = 44.
    EXPECT_EQ(gFake.counts[400], 300 & 0xFF);
    EXPECT_EQ(gFake.counts[7], 0);
    EXPECT_EQ(gFake.counts[8], 0);
}

TEST_F(Seed, PartnerLevelsRaiseStepByStepOnlyOnce) {
    gFake.stats[0][3] = 40;
    gFake.stats[0][5] = 20;
    setenv("QZK_SEED_PARTNER_LEVEL", "0=5,1=99,9=5,2=1,2=3,x", 1);
    pcSeedPartnerLevel();
    // The reported experience is the curve's value for the next level: partner 0 at level 5 gets 6
    // * 1000 + 0, partner 2 at level 3 gets 4 * 1000 + 2. Out-of-range entries are reported
    // without stopping the entries after them.
    EXPECT_EQ(err(),
              "seed: partner 0 at level 5 with exp 6000 (one more point levels it up)\n"
              "seed: QZK_SEED_PARTNER_LEVEL entry \"1=99\" is not <partner>=<level 2..98>\n"
              "seed: QZK_SEED_PARTNER_LEVEL entry \"9=5\" is not <partner>=<level 2..98>\n"
              "seed: QZK_SEED_PARTNER_LEVEL entry \"2=1\" is not <partner>=<level 2..98>\n"
              "seed: partner 2 at level 3 with exp 4002 (one more point levels it up)\n"
              "seed: QZK_SEED_PARTNER_LEVEL entry \"x\" is not <partner>=<level 2..98>\n");
    std::vector<std::pair<int32_t, int32_t>> raised = {{0, 2}, {0, 3}, {0, 4}, {0, 5}, {2, 2}, {2, 3}};
    EXPECT_EQ(gFake.raised, raised);
    EXPECT_EQ(gFake.stats[0][0], 5);
    // Four raises of 10 take stat 3 from 40 to 80, and stat 2 is filled to match.
    EXPECT_EQ(gFake.stats[0][2], 80);  // hit points at the raised maximum
    // Stat 4 is filled from stat 5 in the same way: 20 + 4 * 5 = 40.
    EXPECT_EQ(gFake.stats[0][4], 40);
    EXPECT_EQ(gFake.exp[0], 6000);
    EXPECT_EQ(gFake.stats[1][0], 1);

    ::testing::internal::CaptureStderr();
    pcSeedPartnerLevel();
    // The variable is still set, yet even the complaints about bad entries do not come back, so
    // the second call does not parse it again.
    EXPECT_EQ(err(), "");
    EXPECT_EQ(gFake.raised.size(), raised.size());
}

TEST_F(Seed, PartnerEntriesSlotsAndForms) {
    setenv("QZK_SEED_PARTNER", "0.5=4@20/1,1.0=modA:wolf,2.1=2,2.1=11,0.9=3,1.1=5@150/2,9.0=3,0.0=3/3,0.1=4", 1);
    pcSeedPartner();
    EXPECT_EQ(err(),
              "seed: QZK_SEED_PARTNER \"2\" is no Vaskrel here\n"
              "seed: QZK_SEED_PARTNER \"11\" is no Vaskrel here\n"
              "seed: QZK_SEED_PARTNER entry \"9.0=3\" names no partner here\n"
              "seed: QZK_SEED_PARTNER entry \"0.0=3/3\" is not <partner>.<entry 0..255>=<vaskrel>[@<level>][/<slot "
              "0..2>]; the rest is skipped\n");
    // Entry 5 of partner 0: the table grew to hold it; skills learned up to level 20.
    ASSERT_EQ(gFake.entries[0].size(), 8u);
    const FakeEntry& e = gFake.entries[0][5];
    EXPECT_EQ(e.id, 4);
    EXPECT_EQ(e.level, 20);
    // Skill k is matched with level entry k - 1: 401 needs level 0, 402 needs 10 and 403 needs 20,
    // so level 20 learns all three. Skill 0 (400) is left out, and stored ids carry the 0x2000
    // bit.
    const int16_t want[6] = {0x2000 | 401, 0x2000 | 402, 0x2000 | 403, 0, 0, 0};
    for (int k = 0; k < 6; k++) EXPECT_EQ(e.skills[k], want[k]) << k;
    EXPECT_EQ(gFake.slots[0][1], 4);
    EXPECT_EQ(gFake.form[0], 0);
    // A mod creature by its key, slot 0 also sets the battle form; level defaults to 1.
    EXPECT_EQ(gFake.entries[1][0].id, 9);
    EXPECT_EQ(gFake.entries[1][0].level, 1);
    EXPECT_EQ(gFake.entries[1][0].skills[0], 0x2000 | 901);
    // Skill 902 needs level 10, and this entry is at level 1.
    EXPECT_EQ(gFake.entries[1][0].skills[1], 0);
    EXPECT_EQ(gFake.slots[1][0], 9);
    EXPECT_EQ(gFake.form[1], 9);
    // Entry 9 lies beyond the eight the table can grow to: skipped. A level
    // out of range becomes 1.
    EXPECT_EQ(gFake.entries[0][6].id, 0);
    EXPECT_EQ(gFake.entries[0][7].id, 0);
    EXPECT_EQ(gFake.entries[1][1].id, 5);
    EXPECT_EQ(gFake.entries[1][1].level, 1);
    EXPECT_EQ(gFake.slots[1][2], 5);
    EXPECT_EQ(gFake.entries[0][1].id, 0);  // after the malformed entry nothing more applies
}

// Writing "s" for the entry selects the entries whose id is in one of the first three slots. Here
// ids 4 and 7 match, and id 4 occurs twice, so entries 0, 2 and 3 all get the technique.
TEST_F(Seed, TechsGoToNamedEntriesOrToEveryEntryInASlot) {
    gFake.entries[0].resize(5);
    gFake.entries[0][0].id = 4;
    gFake.entries[0][2].id = 7;
    gFake.entries[0][3].id = 4;
    gFake.entries[0][4].id = 8;
    gFake.slots[0][0] = 4;
    gFake.slots[0][1] = 7;
    gFake.slots[0][3] = 8;  // the fourth slot is no chosen form
    setenv("QZK_SEED_TECHS", "0.s.2=77,0.1.0=modA:blast,0.40.0=5,7.0.0=5,0.1.6=5,0.1.1=9", 1);
    pcSeedTechs();
    EXPECT_EQ(err(),
              "seed: QZK_SEED_TECHS entry \"7.0.0=5\" names no partner here\n"
              "seed: QZK_SEED_TECHS entry \"0.1.6=5\" is not <partner>.<entry or s>.<skill 0..5>=<technique>; the "
              "rest is skipped\n");
    EXPECT_EQ(gFake.entries[0][0].skills[2], 0x2000 | 77);
    EXPECT_EQ(gFake.entries[0][2].skills[2], 0x2000 | 77);
    EXPECT_EQ(gFake.entries[0][3].skills[2], 0x2000 | 77);
    EXPECT_EQ(gFake.entries[0][4].skills[2], 0);
    // Entry 1 has id 0 and slot 2 also holds 0; an empty slot must not match an empty entry.
    EXPECT_EQ(gFake.entries[0][1].skills[2], 0);
    // An entry named by number takes the skill even though its id is 0.
    EXPECT_EQ(gFake.entries[0][1].skills[0], 0x2000 | 500);
    EXPECT_EQ(gFake.entries[0][1].skills[1], 0);
}

TEST_F(Seed, TechsSeedPartnersAndLevelsFirst) {
    setenv("QZK_SEED_PARTNER_LEVEL", "1=2", 1);
    setenv("QZK_SEED_PARTNER", "1.0=6", 1);
    setenv("QZK_SEED_TECHS", "1.0.5=33", 1);
    pcSeedTechs();
    EXPECT_EQ(err(), "seed: partner 1 at level 2 with exp 3001 (one more point levels it up)\n");
    EXPECT_EQ(gFake.entries[1][0].id, 6);
    // Depends on the order: entrySet overwrites all six skills, so a technique written before the
    // partner entry would be lost.
    EXPECT_EQ(gFake.entries[1][0].skills[5], 0x2000 | 33);
}

TEST_F(Seed, AStatThatWillNotRiseEndsTheClimb) {
    SeedOps capped = kFakeOps;
    // Holds the level stat at 3 whatever is asked for, so the seeding has to read the level back
    // to notice that it stopped rising.
    capped.setStat = [](int32_t p, int32_t s, int32_t v) { gFake.stats[p][s] = s == 0 && v > 3 ? 3 : v; };
    pcSeedSetOps(&capped);
    setenv("QZK_SEED_PARTNER_LEVEL", "0=9", 1);
    pcSeedPartnerLevel();
    EXPECT_EQ(err(), "seed: partner 0 at level 3 with exp 4000 (one more point levels it up)\n");
    // There is no raise for level 4: the stuck level is noticed before raiseStats runs, so stats
    // stay in step with the level reached.
    std::vector<std::pair<int32_t, int32_t>> raised = {{0, 2}, {0, 3}};
    EXPECT_EQ(gFake.raised, raised);
}

// The default contents are the game state's: item counts beyond the game's own
// ids, the partner table's stats, entries past the record's 44 and slots, and
// creatures and techniques named by their mod keys.
TEST_F(Seed, DefaultContentsReachTheGameState) {
    pcSeedSetOps(nullptr);
    pcExtStateReset();
    pcExtStateSetVaskrelHooks(nullptr, [](const char* key) -> int32_t { return strcmp(key, "modA:wolf") ? -1 : 480; },
                              nullptr);
    pcExtStateSetTechHooks(nullptr, [](const char* key) -> int32_t { return strcmp(key, "modA:blast") ? -1 : 452; });
    int32_t row = pcVaskrelExtendRows(1);
    ASSERT_GE(row, 0);
    pcVaskrelRef(row)->id = 480;
    pcVaskrelRef(row)->skills[1] = 450;
    // Level entry 0 governs skill 1, the same offset as in the fake, so an entry at level 5 learns
    // 450.
    pcVaskrelRef(row)->skillLevels[0] = 3;
    GAME.itemsCard[3] = 0;
    GAME.itemsCard[GAME_ITEM_COUNT - 1] = 0;
    pcPartners[0].info.stats[0] = 1;
    pcPartners[0].info.stats[3] = 40;
    // A starting value above the expected 50 shows that seeding replaces the experience and does
    // not add to it.
    pcPartners[0].info.exp = 77;
    setenv("QZK_SEED_ITEMS", "3=5,402=9,403=1,40000=2", 1);
    setenv("QZK_SEED_PARTNER_LEVEL", "0=5", 1);
    setenv("QZK_SEED_PARTNER", "2.50=modA:wolf@5/1", 1);
    setenv("QZK_SEED_TECHS", "2.50.1=modA:blast", 1);
    pcSeedItems();
    // Also applies the partner levels and entries, which is why neither is called here.
    pcSeedTechs();
    std::string log = err();
    EXPECT_EQ(GAME.itemsCard[3], 5);
    EXPECT_EQ(GAME.itemsCard[402], 9);
    EXPECT_EQ(*pcItemCountRef(403), 1);
    // A count for an id this far out is dropped and still reads as 0.
    EXPECT_EQ(*pcItemCountRef(40000), 0);
    // The report's level curve: level 6 needs more than 50 at this row's rate.
    EXPECT_NE(std::string::npos, log.find("seed: partner 0 at level 5 with exp 50 (one more point levels it up)\n"))
        << log;
    EXPECT_EQ(pcPartners[0].info.exp, 50);
    EXPECT_EQ(pcPartners[0].info.stats[0], 5);
    EXPECT_EQ(pcPartners[0].info.stats[2], pcPartners[0].info.stats[3]) << "seeded at full HP";
    ASSERT_GT(pcPartnerEntryLimit(2), 50);
    const PartnerEntry* e = pcPartnerEntryRef(&pcPartners[2].info, 2, 50);
    EXPECT_EQ(e->id, 480);
    EXPECT_EQ(e->level, 5);
    EXPECT_EQ(e->skills[0], 0x2000 | 450);
    EXPECT_EQ(e->skills[1], 0x2000 | 452);
    EXPECT_EQ(pcPartners[2].info.slots[1], 480);

    // The fixture does not touch this global state, so hooks, added rows, entries and the two
    // changed partners are put back here for later tests.
    pcExtStateSetVaskrelHooks(nullptr, nullptr, nullptr);
    pcExtStateSetTechHooks(nullptr, nullptr);
    pcVaskrelResetRows();
    pcPartnerEntriesReset();
    pcExtStateReset();
    memset(&pcPartners[0].info, 0, sizeof pcPartners[0].info);
    memset(&pcPartners[2].info, 0, sizeof pcPartners[2].info);
}

}  // namespace
