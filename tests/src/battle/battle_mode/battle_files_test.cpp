/*
 * Runs the battle code's file lookups, stat sums and enemy turns against synthetic files and
 * content. BattleEnv serves the fighters file and the battle table and clears the battle records;
 * each test then sets up the fighters it needs and calls the game's functions directly. Files are
 * cached after the first load, so a test that swaps a served file also frees it from FILE_CACHE
 * before the next lookup. The enemy-turn tests step the turn's task frame by frame and compare the
 * message pages and entrances it produced. Random choices are pinned with ScriptedRandom, which
 * supplies the listed draws in order.
 */
#include "battle/battle_mode/battle.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "battle/battle_mode/sequences.h"
#include "engine/gfx.h"
#include "engine/mode.h"
#include "engine/pad.h"
#include "pc/state_scope.h"
#include "src/battle/battle_env.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/message_reader.h"
#include "qzk_test_paths.h"

namespace {

using qzktest::BattleEnv;
using qzktest::ScriptedRandom;

// The main loop registers its state scopes before the first battle, so a
// battle's snapshot holds no creature an earlier lookup named; registered
// once for the whole program here, before any test asks for a fighter.
class ScopesBeforeBattles : public testing::Environment {
    void SetUp() override { pcRegisterStateScopes(); }
};
// Added while globals are set up, so googletest runs its SetUp before the first test. The
// framework owns the object from here on, and nothing else may delete it.
testing::Environment* const kScopesBeforeBattles = testing::AddGlobalTestEnvironment(new ScopesBeforeBattles);

class FightersFileTest : public BattleEnv {};

TEST_F(FightersFileTest, LookupsReadTheFileOnceAndPickTheRecordLayout) {
    FighterCache& cache = FIGHTSTG_fighterCache;
    // Taken as a starting count, so the check below measures only this test's loads: two lookups
    // of one creature must add a single read.
    const int32_t readsBefore = served->reads;
    const FighterInfo* partner = cache.getInfo(139);  // the last partner entry, kind 57
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(cache.getInfo(139), partner);
    EXPECT_EQ(served->reads, readsBefore + 1);
    EXPECT_EQ(cache.isEnemy, 0);
    EXPECT_EQ(cache.kind, 57);
    // The model word packs two halves: 1039 in the upper 16 bits and 1 in the lower.
    EXPECT_EQ(partner->model, (1039 << 16) | 1);
    EXPECT_EQ(partner->height, 79);
    // Both pointers hold the address of the one cached record; isEnemy tells which of the two
    // layouts to read it with.
    EXPECT_EQ((void*)cache.partnerInfo, (void*)cache.enemyInfo);

    const EnemyFighterInfo* enemy = reinterpret_cast<EnemyFighterInfo*>(cache.getInfo(200));  // kind 58
    ASSERT_NE(enemy, nullptr);
    EXPECT_EQ(cache.isEnemy, 1);
    // The index counts within the creature's own group. Creature 200 is entry 40 of the file but
    // the first enemy, so its index is 0.
    EXPECT_EQ(cache.index, 0);
    EXPECT_EQ(enemy->distance, 500);
    EXPECT_EQ(enemy->viewCamera, 2);
    const FaceRect* face = cache.getFace(200);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->x, 40);  // the 41st face record
    EXPECT_EQ(face->frames[2][1], 9);

    // Unlisted: null, the cache as it was, and no face.
    EXPECT_EQ(cache.getInfo(555), nullptr);
    // A failed lookup by id leaves the previous creature cached, unlike cacheEntry below, which
    // clears the cache when its entry does not exist.
    EXPECT_EQ(cache.id, 200);
    EXPECT_EQ(cache.getFace(555), nullptr);

    int32_t min = -1, max = -1;
    // Ranges are entry numbers with both ends included: 0 to 39 for the partners and 40 to 90 for
    // the enemies.
    cache.getRange(1, &min, &max);
    EXPECT_EQ(min, 40);
    EXPECT_EQ(max, 90);
    cache.getRange(0, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 39);
    // Takes an entry number, not a creature id: entry 45 is creature 205, and 45 - 40 gives index
    // 5 among the enemies.
    cache.cacheEntry(45);
    EXPECT_EQ(cache.id, 205);
    EXPECT_EQ(cache.index, 5);
    cache.cacheEntry(5000);  // past the file: nothing cached, not the creature cached before
    EXPECT_EQ(cache.id, 0);
    EXPECT_EQ(cache.partnerInfo, nullptr);

    served->files[FIGHTERS_FILE] = qzktest::battleFile(QZK_SOURCE_DIR, "fighters460_enemies.bin");
    // Without this the lookup would go on using the loaded copy and never see the file just
    // swapped in.
    FILE_CACHE.free(FIGHTERS_FILE);
    cache.getRange(0, &min, &max);
    // With no partner entries the range comes back inverted, 255 to 0, so a loop from min to max
    // runs zero times.
    EXPECT_EQ(min, 255);
    EXPECT_EQ(max, 0);
}

TEST_F(FightersFileTest, ADroppedFileIsReadAgain) {
    FighterCache& cache = FIGHTSTG_fighterCache;
    ASSERT_NE(cache.getInfo(120), nullptr);
    const int32_t reads = served->reads;
    FILE_CACHE.free(FIGHTERS_FILE);
    // Asked again before the task runner has dropped the cache: not read
    // through the stale address, but loaded again.
    const FighterInfo* again = cache.getInfo(120);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->height, 60);
    EXPECT_EQ(served->reads, reads + 1);
}

TEST_F(FightersFileTest, DamagedFilesGiveNothing) {
    std::vector<uint8_t> bad = fighters;
    // Entries that run to the file's end without an ending entry.
    std::vector<uint8_t> unterminated(2048, 0);
    memcpy(unterminated.data(), fighters.data(), 16);
    for (size_t at = 16; at + 4 <= unterminated.size(); at += 4) {
        unterminated[at] = 0x77;
        unterminated[at + 3] = 200;  // enemy records far past the end
    }
    // A record index past the file and a face address before its base.
    bad[16 + 4 * 40 + 2] = 250;
    std::vector<uint8_t> farOut = fighters;
    // Only 15 below the largest int32, so adding a record offset of 16 or more in 32-bit
    // arithmetic would overflow instead of landing past the file.
    const int32_t far = 0x7FFFFFF0;
    memcpy(farOut.data() + 8, &far, 4);  // the partner array far out
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t id;
    } cases[] = {
        {"unterminated", unterminated, 0x77},
        {"unterminated, unlisted", unterminated, 5},
        {"record past the end", bad, 200},
        {"partner array out", farOut, 101},
        {"header only", std::vector<uint8_t>(fighters.begin(), fighters.begin() + 8), 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the fighter cache, so a creature left from the case before cannot answer for this
        // file.
        qzktest::resetBattleRecords();
        served->files[FIGHTERS_FILE] = c.bytes;
        FILE_CACHE.free(FIGHTERS_FILE);
        EXPECT_EQ(FIGHTSTG_getFighterInfo(c.id), nullptr);
        EXPECT_EQ(FIGHTSTG_getFighterFace(c.id), nullptr);
        int32_t min, max;
        // The range's values are not checked; the call only has to come back from a damaged file.
        FIGHTSTG_getFighterRange(1, &min, &max);
        // The reset already leaves 0 in the id, so 55 is planted to show that the failed caching
        // itself clears it.
        FIGHTSTG_fighterCache.id = 55;
        FIGHTSTG_cacheFighter(600);
        EXPECT_EQ(FIGHTSTG_fighterCache.id, 0);
    }
}

// A creature the fighters file has no record of is named once a battle on
// the battle channel, with the file, however often the battle asks for it;
// so is a record that lies past the file's end. The next battle names them
// again.
TEST_F(FightersFileTest, ACreatureWithoutARecordIsNamedOnceABattle) {
    pcRegisterStateScopes();  // as the main loop's first mode does
    StateScope* battle = stateScopeFind("fightstg");
    ASSERT_NE(battle, nullptr);
    std::vector<uint8_t> pastEnd = fighters;
    pastEnd[16 + 4 * 40 + 2] = 250;  // creature 200's record far past the end
    served->files[FIGHTERS_FILE] = pastEnd;
    FILE_CACHE.free(FIGHTERS_FILE);
    const std::string none555 = "[battle] fighters file 460: no record of creature 555; ";
    const std::string none52 = "[battle] fighters file 460: no record of creature 52; ";
    const std::string past200 = "[battle] fighters file 460: the record of creature 200 lies past the file's end\n";
    // The second fight shows that entering the scope again forgets who was named; without that,
    // its log would lack all three lines.
    for (int fight = 0; fight < 2; fight++) {
        SCOPED_TRACE(fight);
        stateScopeEnter(battle);  // as a battle's start does
        testing::internal::CaptureStderr();
        // Creature 555 is asked for ten times a fight, by info and by face over five frames, and
        // still may give only one line.
        for (int frame = 0; frame < 5; frame++) {
            EXPECT_EQ(FIGHTSTG_getFighterInfo(555), nullptr);
            EXPECT_EQ(FIGHTSTG_getFighterFace(555), nullptr);
            EXPECT_EQ(FIGHTSTG_getFighterInfo(52), nullptr);
            EXPECT_EQ(FIGHTSTG_getFighterInfo(200), nullptr);
            EXPECT_NE(FIGHTSTG_getFighterInfo(120), nullptr);
            // Id 0 gives null like an unlisted creature, but is not reported as missing.
            EXPECT_EQ(FIGHTSTG_getFighterInfo(0), nullptr);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        stateScopeLeave(battle);
        for (const std::string& line : {none555, none52, past200}) {
            size_t said = 0;
            // Steps past each match by the line's own length, so every occurrence is counted once.
            for (size_t at = 0; (at = err.find(line, at)) != std::string::npos; at += line.size()) said++;
            EXPECT_EQ(said, 1u) << line << "\n" << err;
        }
        EXPECT_EQ(err.find("creature 120"), std::string::npos) << err;
        EXPECT_EQ(err.find("creature 0"), std::string::npos) << err;
    }
    qzktest::resetBattleRecords();
}

class BattleTableTest : public BattleEnv {};

TEST_F(BattleTableTest, LookupsStopAtTheEndingRecordOrTheFileEnd) {
    EXPECT_EQ(FIGHTSTG_findBattleTableIndex(60), 0);
    EXPECT_EQ(FIGHTSTG_findBattleTableIndex(467), 3);
    EXPECT_EQ(FIGHTSTG_findBattleTableIndex(99), -1);  // after the ending record
    EXPECT_EQ(FIGHTSTG_findBattleTableIndex(0), -1);
    const BattleTableEntry* e = FIGHTSTG_battleTableFunc(60);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->item, 15);
    EXPECT_EQ(e->nameId, 33);
    EXPECT_EQ(e->stats[4], 50);
    EXPECT_EQ(e->resist[11], 12);
    EXPECT_EQ(e->actions[0].condition, 2);
    EXPECT_EQ(e->actions[0].conditionArg, 64);

    // The first 70 bytes repeated until the buffer holds at least 4096: 59 copies, 4130 bytes,
    // with no ending record. Creature 60 is found at once, while a search for 61 has to stop at
    // the file's end.
    std::vector<uint8_t> unterminated;
    while (unterminated.size() < 4096) unterminated.insert(unterminated.end(), table.begin(), table.begin() + 70);
    std::vector<uint8_t> truncated(table.begin(), table.begin() + 65);  // cut inside the first record
    served->files[BATTLE_TABLE_FILE] = unterminated;
    FILE_CACHE.free(BATTLE_TABLE_FILE);
    EXPECT_EQ(FIGHTSTG_getBattleTableEntry(61), nullptr);
    EXPECT_NE(FIGHTSTG_getBattleTableEntry(60), nullptr);
    served->files[BATTLE_TABLE_FILE] = truncated;
    FILE_CACHE.free(BATTLE_TABLE_FILE);
    EXPECT_EQ(FIGHTSTG_getBattleTableEntry(61), nullptr);
    // With the file no longer served, the load itself fails, and the lookup must give null for a
    // creature it found before.
    served->files.erase(BATTLE_TABLE_FILE);
    FILE_CACHE.free(BATTLE_TABLE_FILE);
    EXPECT_EQ(FIGHTSTG_getBattleTableEntry(60), nullptr);
}

// Sets one value for each condition to read, then checks arguments on both sides of it. With 20
// MP, condition 4 holds for 21 but not for 20, and condition 5 holds for 20. At 6 turns, condition
// 18 holds for 3, which divides 6, but not for 4; an argument of 0 gives 0. Codes 19 and 255 hold
// like code 0. Condition 1 depends on a draw and is tested separately below.
TEST_F(BattleTableTest, ConditionsAndActions) {
    partner(0, 1, 10, 50, 200, {5, 5, 5, 5, 5});
    BattleState& s = FIGHTSTG_battle.state;
    s.fighters[0][0].id = 101;  // partner 1's base form
    s.fighters[0][0].hp = 50;
    s.fighters[0][0].maxHp = 200;
    enemy(0, 60, 10, 99, 16);
    // Set after enemy(), which makes the maximum equal to the current HP and would leave the enemy
    // unhurt.
    s.fighters[1][0].maxHp = 250;
    s.fighters[1][0].mp = 20;
    s.fighters[1][0].turns = 6;
    BATTLE_SETUP.battle = 300;
    BATTLE_SETUP.encounterKind = 4;
    s.boost.element = 5;
    struct Case {
        uint8_t condition;
        int16_t arg;
        int32_t want;
    } cases[] = {
        {0, 0, 1},    {2, 64, 1},   {3, 64, 0},   {4, 21, 1},   {4, 20, 0},   {5, 20, 1},  {6, 64, 1},
        {7, 64, 0},   {8, 0, 1},    {9, 0, 0},    {10, 0, 0},   {10, 61, 0},  {11, 5, 1},  {11, 4, 0},
        {12, 300, 1}, {12, 3, 0},   {13, 4, 1},   {14, 0, 0},   {15, 0, 0},   {18, 3, 1},  {18, 4, 0},
        {18, 0, 0},   {19, 0, 1},   {255, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FIGHTSTG_testEnemyCondition(c.condition, c.arg), c.want) << (int)c.condition << " " << c.arg;
    // Conditions 2 and 3 are opposites at the same threshold: 99 HP satisfies the first, 100 the
    // second.
    s.fighters[1][0].hp = 100;  // threshold 50 * 2 = 100: no longer below
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(2, 64), 0);
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(3, 64), 1);
    // Another enemy with HP left; a lowered stat; a charge; sleep.
    enemy(2, 61, 5, 10, 16);
    // Argument 0 accepts any other living enemy, and an id asks for that creature. Asking for 60
    // fails because the only 60 is the acting enemy itself.
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(10, 0), 1);
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(10, 61), 1);
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(10, 60), 0);
    s.fighters[1][2].hp = 0;
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(10, 0), 0);
    s.fighters[1][0].boosts[2] = -3;
    s.fighters[1][0].charge = 4;
    s.fighters[0][0].flags = STATUS_SLEEP;
    s.fighters[0][0].id = 333;
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(17, 0), 1);
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(16, 0), 0);
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(14, 0), 1);
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(9, 0), 1);
    EXPECT_EQ(FIGHTSTG_testEnemyCondition(8, 0), 0);
    {
        // The first draw, 177, loses its 128 and leaves 49, which is below the argument 50, so the
        // condition holds. The second leaves 50, which is not below it.
        ScriptedRandom random({128 + 49, 50});
        EXPECT_EQ(FIGHTSTG_testEnemyCondition(1, 50), 1);
        EXPECT_EQ(FIGHTSTG_testEnemyCondition(1, 50), 0);
    }

    // Indexed by action code. Code 1 gives 1, codes 2 and 3 give the creature's own techniques 7
    // and 9, codes 4 to 8 give -1 to -5, and codes past that give 0. Of the negative values, -2 to
    // -5 are the switch requests pickEnemySwitch takes.
    const int32_t actions[] = {0, 1, 7, 9, -1, -2, -3, -4, -5, 0, 0};
    for (int code = 0; code <= 10; code++) EXPECT_EQ(FIGHTSTG_getEnemyAction((uint8_t)code), actions[code]) << code;
    s.fighters[1][0].id = 777;  // no record: its technique slots give 0
    EXPECT_EQ(FIGHTSTG_getEnemyAction(2), 0);
    EXPECT_EQ(FIGHTSTG_getEnemyAction(1), 1);
}

class StatsTest : public BattleEnv {
  protected:
    // The synthetic tables outlive the test while the records below do not:
    // the items pointed at them go back to what they were.
    void TearDown() override {
        // Goes backwards so that, for an item replaced twice, the row saved first is written last
        // and wins. Ids count from 1 and the array from 0.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) content->items[it->first - 1] = it->second;
        if (!saved.empty()) {
            GameContent c = content->content();
            gameContentInstall(&c);
        }
        BattleEnv::TearDown();
    }
    void item(int32_t id, uint8_t type, void* data) {
        // The old row must be saved before the next line overwrites it, since TearDown has no
        // other copy.
        saved.emplace_back(id, content->items[id - 1]);
        content->item(id, type, 9, data);
        GameContent c = content->content();
        ASSERT_EQ(gameContentInstall(&c), 0);
    }
    PartnerStats& equip(std::initializer_list<int16_t> ids) {
        PartnerStats& s = pcPartners[0].info;
        int k = 0;
        for (int16_t id : ids) s.equip[k++] = id;
        return s;
    }
    WeaponData weapons[4] = {};
    AccessoryData accessories[6] = {};
    ArmorData armor = {};
    std::vector<std::pair<int32_t, ItemInfo>> saved;
};

TEST_F(StatsTest, PartnerFloorsFormsAndBoosts) {
    partner(0, 0, 12, 50, 50, {15, 0, 7, 8, 9});
    pcPartners[0].info.stats[12] = 0;
    BattleFighter& f = FIGHTSTG_battle.state.fighters[0][0];
    f.id = 100;
    f.boosts[0] = -20;
    f.charge = 0x1FF;
    f.flags = STATUS_CONFUSION;
    // Results go into two shared records: a nonzero second argument picks stats[0], zero picks
    // stats[1]. A later call with the same choice overwrites what an earlier pointer shows.
    BattleStats* st = FIGHTSTG_battleFuncs.computeStats(0, 1, 0);
    EXPECT_EQ(st, &FIGHTSTG_battleFuncs.stats[0]);
    EXPECT_EQ(st->level, 12);
    EXPECT_EQ(st->stats[0], 1);  // 15 - 20, floored
    EXPECT_EQ(st->stats[1], 1);
    EXPECT_EQ(st->stats[4], 9);
    EXPECT_EQ(st->resist[0], 1);
    EXPECT_EQ(st->resist[7], 0);  // status resistances are not floored
    // From a charge of 0x1FF, 511, only 0xFF arrives.
    EXPECT_EQ(st->damageBonus, 0xFF);
    EXPECT_EQ(st->flags, STATUS_CONFUSION);

    // Another form: its row comes on top of the partner's own.
    f.id = 105;
    f.boosts[0] = 0;
    content->vaskrel[5].statusResists[1] = 6;
    content->vaskrel[5].family = 4;
    GameContent c = content->content();
    gameContentInstall(&c);
    st = FIGHTSTG_battleFuncs.computeStats(0, 0, 0);
    EXPECT_EQ(st, &FIGHTSTG_battleFuncs.stats[1]);
    // The partner's own 15 plus the row's 51 gives 66, now that the boost is back to 0.
    EXPECT_EQ(st->stats[0], 15 + 51);
    EXPECT_EQ(st->stats[4], 9 + 55);
    EXPECT_EQ(st->resist[0], 20);
    // Status resistances follow the first seven entries, so statusResists[1] shows up at index 7 +
    // 1.
    EXPECT_EQ(st->resist[8], 6);
    EXPECT_EQ(st->family, 4);
}

TEST_F(StatsTest, EquipmentEffects) {
    partner(0, 0, 12, 50, 50, {15, 10, 7, 8, 9});
    FIGHTSTG_battle.state.fighters[0][0].id = 100;
    weapons[0] = {};
    weapons[0].accuracy = 200;
    weapons[0].family = 3;
    weapons[0].statusChance = 40;
    weapons[0].statusPower = 9;
    weapons[1].accuracy = 100;
    weapons[1].family = 1;
    armor.evasion = 12;
    accessories[0].stat = 17;
    accessories[0].amount = 44;
    // This accessory differs from the one before only in its amount, yet the two give elements 2
    // and 8: the element follows from the item id, not from the data.
    accessories[1].stat = 17;
    accessories[1].amount = 55;
    // Wider than a byte on purpose: only the low byte, 0x34, reaches criticalBonus.
    accessories[2].amount = 0x1234;
    item(151, 2, &weapons[0]);  // poisons
    item(152, 3, &weapons[1]);
    item(153, 15, &armor);
    item(339, 21, &accessories[0]);  // element 2
    item(357, 21, &accessories[1]);  // element 8
    item(317, 21, &accessories[2]);  // critical

    struct Case {
        const char* name;
        std::vector<int16_t> equip;
        void (*check)(const BattleStats*);
    } cases[] = {
        {"weapons and armour",
         {152, 151, 152, 153, 0, 0},
         [](const BattleStats* s) {
             // The three weapon slots add up to 400, which wraps in a byte to 400 - 256 = 144
             // rather than stopping at 255.
             EXPECT_EQ(s->accuracy, (uint8_t)(100 + 200 + 100));
             // The list is packed: the family 3 weapon sits in slot 1 but takes the first place,
             // because family 1 in slot 0 is skipped.
             EXPECT_EQ(s->weaponFamilies[0], 3);  // family 1 is none
             EXPECT_EQ(s->weaponFamilies[1], 0);
             EXPECT_EQ(s->evasion, 12);
             // Item 151 has a status chance of 40, but a hit effect counts only from slot 0.
             EXPECT_EQ(s->statuses[0].chance, 0);  // slot 1 is not examined
         }},
        {"hit effect in slot 0 disables the critical accessory",
         {151, 0, 0, 0, 317, 0},
         [](const BattleStats* s) {
             EXPECT_EQ(s->statuses[0].chance, 40);
             EXPECT_EQ(s->statuses[0].power, 9);
             EXPECT_EQ(s->criticalBonus, 0);
         }},
        {"critical accessory alone", {0, 0, 0, 0, 317, 0}, [](const BattleStats* s) { EXPECT_EQ(s->criticalBonus, 0x34); }},
        {"slot 5 wins", {0, 0, 0, 0, 339, 357},
         [](const BattleStats* s) {
             EXPECT_EQ(s->element, 8);
             EXPECT_EQ(s->elementPower, 55);
             // Stat 17 of both accessories lands here, and the later slot replaces the earlier:
             // 55, not 44 + 55.
             EXPECT_EQ(s->resist[7], 55);
         }},
        {"guard replaces the form's value", {0, 0, 0, 0, 339, 0},
         [](const BattleStats* s) {
             EXPECT_EQ(s->resist[7], 44);
             EXPECT_EQ(s->element, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes all six slots, zeros included, so no equipment carries over from the case before.
        for (int k = 0; k < 6; k++) pcPartners[0].info.equip[k] = c.equip[k];
        c.check(FIGHTSTG_computeStats(0, 1, 0));
    }
}

TEST_F(StatsTest, EnemiesScaleByStrengthAndSaturate) {
    enemy(0, 60, 33, 100, 24);
    BattleFighter& f = FIGHTSTG_battle.state.fighters[1][0];
    f.boosts[3] = -5;
    f.boosts[2] = 7;
    // Side 16 means the enemies, fighters[1]. Table stats are scaled by strength / 16, so 24 gives
    // one and a half times: 50 becomes 75 for the last stat.
    BattleStats* st = FIGHTSTG_computeStats(16, 0, 0);
    EXPECT_EQ(st->level, 33);
    EXPECT_EQ(st->stats[0], 15);
    // Boosts are not in the order of the stats: boosts[3] applies to stats[2], and boosts[2] to
    // stats[4].
    EXPECT_EQ(st->stats[2], 45 - 5);
    EXPECT_EQ(st->stats[4], 75 + 7);
    EXPECT_EQ(st->resist[0], 1);
    EXPECT_EQ(st->family, 3);
    EXPECT_EQ(st->accuracy, 0);
    BATTLE_SETUP.enemies[0].strength = 5;
    f.id = 61;  // table stat 3
    // 3 * 5 / 16 rounds down to 0 and stays there; the floor of 1 seen for partners does not apply
    // to enemy battle stats.
    EXPECT_EQ(FIGHTSTG_computeStats(16, 0, 0)->stats[1], 0);
    BATTLE_SETUP.enemies[0].strength = 32767;
    f.id = 60;
    // 50 * 32767 / 16 is about 102397, far past 16 bits, and is held at 32767 instead of wrapping
    // negative.
    EXPECT_EQ(FIGHTSTG_computeStats(16, 0, 0)->stats[4], 32767);
    f.id = 777;  // no record
    st = FIGHTSTG_computeStats(16, 1, 0);
    EXPECT_EQ(st->stats[4], 0);
    // The level comes from the encounter's setup, so it survives a creature without a table
    // record.
    EXPECT_EQ(st->level, 33);
}

// The enemy's turn, with every message page confirmed as soon as it waits.
class EnemyTurnTest : public BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        qzktest::serveMenuFiles(served);
        // PAD is shared by the whole program; TearDown restores this, or later tests would find
        // every button press confirmed.
        savedPressed = PAD.getPressed;
        PAD.getPressed = qzktest::confirmAlways;
        partner(0, 0, 10, 100, 100, {20, 20, 30, 20, 50});
        FIGHTSTG_battle.state.fighters[0][0].id = 100;
        FIGHTSTG_battle.state.fighters[0][0].hp = 100;
        FIGHTSTG_battle.state.fighters[0][0].maxHp = 100;
        enemy(0, 60, 10, 100, 16);
    }
    void TearDown() override {
        PAD.getPressed = savedPressed;
        BattleEnv::TearDown();
    }
    // Runs the turn until it ends, a frame's time a unit; the entrances it
    // started ("entrance <creature> <side>") and, in turn, the message pages
    // it showed ("page <lines>").
    std::vector<std::string> run() {
        notes.clear();
        qzktest::MessageReader reader;
        Task* t = FIGHTSTG_startEnemyTurn();
        const int32_t savedFrameTime = GFX.frameTime;
        GFX.frameTime = 1;
        const Task* entrance = nullptr;
        // The cap keeps a turn that never finishes from hanging the run; the null check after the
        // loop then reports it. The task pointer turns null when the turn ends and must not be
        // used after that.
        for (int i = 0; i < 1000 && t; i++) {
            GFX.time++;
            t = TASK_REGISTRY.funcs.run(t);
            // Counted before watching, so only the pages added in this frame are noted, in order
            // with the entrances.
            const size_t had = reader.pages.size();
            if (t) reader.watch(t);
            for (size_t k = had; k < reader.pages.size(); k++) notes.push_back("page " + reader.pages[k]);
            const Task* e = t ? t->children[0] : nullptr;
            // An entrance runs for many frames; comparing with the last one seen notes it once.
            if (e && e != entrance && e->update == FIGHTSTG_updateEntrance) {
                notes.push_back("entrance " + std::to_string(e->key1) + " " + std::to_string(e->key2));
                entrance = e;
            }
        }
        GFX.frameTime = savedFrameTime;
        EXPECT_EQ(t, nullptr);
        return notes;
    }
    // The technique sequence the turn started announced the technique.
    static bool announced(const std::vector<std::string>& calls, const std::string& line) {
        for (const std::string& n : calls)
            if (n == line) return true;
        return false;
    }
    std::vector<std::string> notes;
    uint16_t (*savedPressed)(int32_t) = nullptr;
};

TEST_F(EnemyTurnTest, ChoosesItsActionOrLosesItsTurn) {
    BattleFighter& e = FIGHTSTG_battle.state.fighters[1][0];
    e.maxHp = 250;
    e.hp = 99;  // condition 2 with 64 holds: technique 7 for 6 MP
    content->techs[6].mp = 6;
    GameContent c = content->content();
    gameContentInstall(&c);
    // One short of the cost of 6: the turn is lost with a message, the MP stays as it is, and the
    // next enemy turn is still queued. With 9 the technique goes ahead and leaves 3.
    e.mp = 5;
    EXPECT_EQ(run(), (std::vector<std::string>{"page 127:22[78:33] / 127:141"}));
    EXPECT_EQ(e.mp, 5);
    EXPECT_EQ(FIGHTSTG_findFirstEvent(EVENT_ENEMY_TURN), 0);  // the next enemy turn
    e.mp = 9;
    EXPECT_TRUE(announced(run(), "page 127:22[78:33] / 127:9[162:7]"));
    EXPECT_EQ(e.mp, 3);

    e.flags = STATUS_SLEEP;
    EXPECT_EQ(run(), (std::vector<std::string>{"page 127:22[78:33] / 127:144"}));
    e.flags = STATUS_PARALYSIS;  // strength 0: the turn is lost on draws 0-31 only
    e.mp = 9;
    {
        // 32 is the first draw that lets a paralysed enemy act; the block below uses 31, the last
        // that costs it the turn.
        ScriptedRandom random({32});
        EXPECT_TRUE(announced(run(), "page 127:22[78:33] / 127:9[162:7]"));
    }
    {
        ScriptedRandom random({31});
        EXPECT_EQ(run(), (std::vector<std::string>{"page 127:22[78:33] / 127:86"}));
    }
    e.mp = 9;
    e.flags = 0;

    // Fourth action untested: a switch to a random other enemy.
    e.id = 61;
    enemy(1, 62, 3, 30, 16);
    enemy(2, 60, 3, 30, 16);
    {
        // Slots 1 and 2 are the candidates, so draw 1 takes the second: slot 2, creature 60, which
        // becomes the active enemy.
        ScriptedRandom random({1});
        std::vector<std::string> calls = run();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], "page 127:77");
        EXPECT_EQ(calls[1], "entrance 60 16");
        EXPECT_EQ(calls[2], "page 127:78 / 127:79[78:33]");
    }
    EXPECT_EQ(FIGHTSTG_battle.state.active[1], 2);

    // A technique slot holding 0: the turn is lost without a step.
    FIGHTSTG_battle.state.active[1] = 1;
    EXPECT_EQ(run(), std::vector<std::string>{});
    // No record: nothing either.
    FIGHTSTG_battle.state.fighters[1][1].id = 999;
    EXPECT_EQ(run(), std::vector<std::string>{});

    // Kind 1: a badly hurt enemy flees and the battle ends.
    qzktest::resetBattleRecords();
    enemy(0, 60, 10, 100, 16);
    FIGHTSTG_battle.state.fighters[1][0].hp = 9;
    FIGHTSTG_battle.state.kind = 1;
    EXPECT_EQ(run(), (std::vector<std::string>{"page 127:22[78:33] / 127:95"}));
    EXPECT_EQ(FIGHTSTG_popEvent(), EVENT_BATTLE_END);
    EXPECT_EQ(FIGHTSTG_events.funcs.result, 0);
    // Fleeing queues no further enemy turn, unlike a turn that was merely lost.
    EXPECT_EQ(FIGHTSTG_findFirstEvent(EVENT_ENEMY_TURN), -1);
}

TEST_F(EnemyTurnTest, SwitchTargets) {
    enemy(1, 60, 3, 30, 16);
    // Requests -2, -3 and -4 name slots 0, 1 and 2. A named slot is refused when it is the active
    // one, holds the same creature or is empty.
    EXPECT_EQ(FIGHTSTG_pickEnemySwitch(-2), -1);  // its own slot
    EXPECT_EQ(FIGHTSTG_pickEnemySwitch(-3), -1);  // the same creature
    EXPECT_EQ(FIGHTSTG_pickEnemySwitch(-4), -1);  // empty
    enemy(2, 61, 3, 30, 16);
    EXPECT_EQ(FIGHTSTG_pickEnemySwitch(-4), 2);
    ScriptedRandom random({0, 1});
    // A request of -5 draws among the other living enemies. Draw 0 gives slot 1 even though it
    // holds the same creature, which a request by slot refuses.
    EXPECT_EQ(FIGHTSTG_pickEnemySwitch(-5), 1);
    EXPECT_EQ(FIGHTSTG_pickEnemySwitch(-5), 2);
    FIGHTSTG_battle.state.fighters[1][1].hp = 0;
    EXPECT_EQ(FIGHTSTG_pickEnemySwitch(-5), 2);
    // With slot 1 down, a single candidate remains and is taken without a draw, so the count stays
    // at the two used above.
    EXPECT_EQ(random.draws(), 2);
}

}  // namespace
