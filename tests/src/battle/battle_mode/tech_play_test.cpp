// Technique play: the settlement of a use, the follow-up events, the
// technique sequence and the exchanges, with every roll answered by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/battle_mode/action.h"
#include "engine/content.h"
#include "engine/party.h"
#include "src/battle/battle_mode/tech_play_env.h"

namespace {

using qzktest::playRules;
using qzktest::TechPlayEnv;
using namespace qzktest;

using Lines = std::vector<std::string>;

// Adds nothing to its base: the tests overwrite technique rows, fix the damage and queue the
// answer to each kind of roll. Some then settle a use with FIGHTSTG_action.start and read the
// recorded action. Others run a task to its end and compare the messages noted on the way, as
// lines of four numbers. Within a test, HP, MP, rows, flags and notes carry over from one step to
// the next, so a step put in the middle can shift the numbers expected after it.
class TechPlay : public TechPlayEnv {};

// ---- Settlement ----

TEST_F(TechPlay, SettlementMarksWithoutInflicting) {
    // The damage is recorded even when the hit misses, as in the missed first hit that still wants
    // 50. Landed hits stay 0 for a single strike and count up for multi-hit uses alone: answers 1,
    // 0, 1 give a hit count of 3 with 2 landed.
    struct Case {
        const char* name;
        uint8_t side;
        uint8_t icon, effect, effectPower, hitCount, script;
        int16_t kind;
        uint8_t special, tripleHit;
        // The weapon's own poison is marked at its power, and doubled when the attacker carries
        // the special mark: 64 becomes 128 in effect code 2.
        HitStatus weaponPoison;
        std::vector<int32_t> hits, poison;
        int32_t damage;
        // Wanted
        int32_t wantDamage, wantHitCount, wantLanded;
        std::vector<std::pair<int32_t, int32_t>> marks;  // effect code, value
        // Zero wanted rolls means the settlement returned before trying to hit, as with effect 10
        // used by the partner or effect 35 in kind 2. In kind 6 a missed first hit stops after one
        // roll, while kind 0 goes on to roll all three.
        int32_t wantHitRolls, wantPoisonRolls;
    } cases[] = {
        {"weapon poison under the special mark", 0, 2, 0, 0, 0, 1, 0, 1, 0, {64, 64}, {1}, {1}, 50,
         50, 1, 0, {{2, 128}}, 1, 1},
        {"weapon poison without the mark", 0, 2, 0, 0, 0, 1, 0, 0, 0, {64, 64}, {1}, {1}, 50, 50, 1, 0, {{2, 64}}, 1, 1},
        {"finisher script: no weapon effect", 0, 2, 0, 0, 0, 12, 0, 0, 0, {64, 64}, {1}, {1}, 50, 50, 1, 0, {}, 1, 0},
        {"triple-hit accessory, no weapon effect", 0, 2, 0, 0, 0, 1, 0, 0, 1, {0, 0}, {1, 0, 1}, {}, 40, 40, 3, 2,
         {{9, 1}}, 3, 0},
        {"first-only technique by the partner", 0, 2, 10, 0, 0, 1, 0, 0, 0, {0, 0}, {1}, {}, 50, 0, 0, 0, {{10, 10}},
         0, 0},
        {"missed first hit tries no effect", 0, 2, 2, 30, 0, 1, 0, 0, 0, {0, 0}, {0}, {1}, 50, 50, 1, 0, {}, 1, 0},
        {"multi-hit after a miss still rolls", 0, 2, 9, 0, 3, 1, 0, 0, 0, {0, 0}, {0, 1, 1}, {}, 30, 30, 3, 2,
         {{9, 1}}, 3, 0},
        {"kind 6: multi-hit after a miss rolls nothing", 0, 2, 9, 0, 3, 1, 6, 0, 0, {0, 0}, {0, 1, 1}, {}, 30, 30, 3,
         0, {{9, 1}}, 1, 0},
        {"more than four hits asked: four", 0, 2, 9, 0, 7, 1, 0, 0, 0, {0, 0}, {1, 1, 1, 1, 1, 1, 1}, {}, 10, 10, 4,
         4, {{9, 1}}, 4, 0},
        {"effect 35 outside kind 2 is a hit", 0, 2, 35, 0, 0, 1, 0, 0, 0, {0, 0}, {1}, {}, 70, 70, 1, 0, {}, 1, 0},
        {"effect 35 in kind 2 ends the battle", 16, 2, 35, 0, 0, 1, 2, 0, 0, {0, 0}, {1}, {}, 70, 0, 0, 0,
         {{35, 1}}, 0, 0},
        {"effect 40 and above marks nothing", 0, 2, 45, 9, 0, 1, 0, 0, 0, {0, 0}, {1}, {1}, 50, 50, 1, 0, {}, 1, 0},
        {"magic poison", 16, 3, 2, 33, 0, 1, 0, 0, 0, {0, 0}, {1}, {1}, 20, 20, 1, 0, {{2, 33}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference stays bound to the shared row, so clearing it first keeps fields of the
        // previous case out of this one.
        TechData& t = row(5);
        t = TechData{};
        t.icon = c.icon;
        t.effect = c.effect;
        t.effectPower = c.effectPower;
        t.hitCount = c.hitCount;
        t.script = c.script;
        FIGHTSTG_battle.state.kind = c.kind;
        battleActive(c.side)->special = c.special;
        // Index 0 holds the player side's stats. They are reset whole before the two fields of the
        // case are set, so that an accessory or weapon poison does not leak into the next case.
        playRules().stats[0] = BattleStats{};
        playRules().stats[0].tripleHit = c.tripleHit;
        playRules().stats[0].statuses[0] = c.weaponPoison;
        playRules().anyDamage = c.damage;
        // The counters run on across uses, so they restart here to make the wanted numbers count
        // for this case alone.
        playRules().calls[R_HIT] = playRules().calls[R_POISON] = 0;
        // The hit answers start empty and the case's own are appended in the order the rolls will
        // ask for them.
        hits({});
        for (int32_t h : c.hits) playRules().answers[R_HIT].push_back(h);
        playRules().answers[R_POISON].assign(c.poison.begin(), c.poison.end());
        const uint8_t before = foe().flags;
        FIGHTSTG_action.start(c.side, 5);
        EXPECT_EQ(action().damage, c.wantDamage);
        EXPECT_EQ(action().hitCount, c.wantHitCount);
        EXPECT_EQ(action().hitsLanded, c.wantLanded);
        // Starting from zeros makes the loop below demand that each effect code the case does not
        // list stays unmarked, not just that the listed ones are set.
        uint8_t want[ACTION_EFFECTS] = {};
        for (auto [code, v] : c.marks) want[code] = (uint8_t)v;
        for (int32_t k = 0; k < ACTION_EFFECTS; k++) EXPECT_EQ(action().effects[k], want[k]) << "effect " << k;
        EXPECT_EQ(playRules().calls[R_HIT], c.wantHitRolls);
        EXPECT_EQ(playRules().calls[R_POISON], c.wantPoisonRolls);
        EXPECT_EQ(foe().flags, before);  // nothing inflicted
        EXPECT_EQ(queued(EVENT_POISON), 0);
        // The mark sits on the fighter, not on the action, and the next case may write the other
        // side, so it is taken off here.
        battleActive(c.side)->special = 0;
    }
}

// Walks through single effect codes on the one row 5, changing only the fields each step needs.
// Unlike the ailments of the previous test, some of these effects change the fighters during the
// settlement itself, before any follow-up event runs.
TEST_F(TechPlay, SettlementRoutinesOfTheEffectCodes) {
    TechData& t = row(5);
    t = TechData{};
    t.icon = 2;
    playRules().anyDamage = 100;

    // An enemy's first technique of effect 10 attacks normally.
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(foe().id);
    // The entry is dereferenced right below, so a null one has to end the test here instead of
    // being merely recorded.
    ASSERT_NE(entry, nullptr);
    const int32_t first = entry->techs[0];
    row(first) = t;
    row(first).effect = 10;
    // The same effect 10 that refuses a use by the partner leaves the enemy's first technique a
    // normal hit: no mark and the full 100 damage.
    FIGHTSTG_action.start(SIDE_ENEMY, first);
    EXPECT_EQ(action().effects[10], 0);
    EXPECT_EQ(action().damage, 100);

    // Drain of power 64 on a hit of 100: 50.
    t.effect = 8;
    t.effectPower = 64;
    rolls(R_DRAIN, {1});
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    // The amount follows from 100 × 64 / 128 = 50 and is kept in drain, while the mark for code 8
    // only says that there is one.
    EXPECT_EQ(action().drain, 50);
    EXPECT_EQ(action().effects[8], 1);

    // MP drain: 200 × 8 / 128 = 12, but the partner has 5.
    t.effect = 29;
    t.effectPower = 8;
    partner().mp = 5;
    FIGHTSTG_action.start(SIDE_ENEMY, 5);
    EXPECT_EQ(action().drain, 5);
    // Here the mark carries the amount itself, cut to the 5 MP the partner has. With 0 MP left the
    // mark is therefore 0 as well, and there is nothing for a follow-up to find.
    EXPECT_EQ(action().effects[29], 5);
    partner().mp = 0;
    FIGHTSTG_action.start(SIDE_ENEMY, 5);
    EXPECT_EQ(action().effects[29], 0);

    // Steal: only when the enemy holds an item.
    t.effect = 12;
    foe().item = 0;
    rolls(R_STEAL, {1});
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    EXPECT_EQ(action().effects[12], 0);
    EXPECT_EQ(playRules().calls[R_STEAL], 0);
    // The answer queued for the first attempt was never asked for, as the zero roll count shows,
    // so it is still there to decide this one.
    foe().item = 7;
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    EXPECT_EQ(action().effects[12], 1);

    // Each lowered-stat amount on its own roll: bits 1 and 4.
    t.effect = 33;
    t.effectPower = 3;
    // The three answers belong to the three amounts in order. The failed middle one leaves bit 2
    // out, so the mark is 1 + 4 = 5 and status[1] stays 0 while its neighbours take the power of
    // 3.
    rolls(R_STATUS_RAISE, {1, 0, 1});
    FIGHTSTG_action.start(SIDE_ENEMY, 5);
    EXPECT_EQ(action().effects[33], 5);
    // The amounts are written into the partner's record by the settlement; the follow-up events
    // later tell of them.
    EXPECT_EQ(pcPartners[0].info.status[0], 3);
    EXPECT_EQ(pcPartners[0].info.status[1], 0);
    EXPECT_EQ(pcPartners[0].info.status[2], 3);

    // Lowered strength: blocked for the player by the encounter.
    t.effect = 26;
    t.effectPower = 32;
    BATTLE_SETUP.blocks[8] = 1;
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    EXPECT_EQ(action().effects[26], 0);
    BATTLE_SETUP.blocks[8] = 0;
    // Index 1 holds the enemy's stats. A strength of 128 at power 32 loses 128 × 32 / 128 = 32,
    // which is applied as a negative boost at once, together with the event that will end it.
    playRules().stats[1].stats[0] = 128;
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    EXPECT_EQ(action().effects[26], 32);
    EXPECT_EQ(foe().boosts[0], -32);
    EXPECT_EQ(queued(EVENT_BOOST_END), 1);

    // The double magic: two hits of techniques 441 and 442, damage 0.
    t.icon = 3;
    t.effect = 31;
    playRules().damage[441] = 6000;
    playRules().damage[442] = 7000;
    hits({1, 1});
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    EXPECT_EQ(action().hitDamage[0], 6000);
    EXPECT_EQ(action().hitDamage[1], 7000);
    EXPECT_EQ(action().hitsLanded, 2);
    // The total stays 0 because the two parts live in hitDamage; code that needs the damage of
    // this use has to add them up itself. The multi-hit mark, code 9, is set as for other uses of
    // several hits.
    EXPECT_EQ(action().damage, 0);
    EXPECT_EQ(action().effects[9], 1);

    // Kind 1: the enemy keeps an eleventh.
    t.icon = 2;
    t.effect = 0;
    FIGHTSTG_battle.state.kind = 1;
    foe().hp = 1000;
    foe().maxHp = 1100;
    playRules().anyDamage = 950;
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    // An eleventh of 1100 is 100, so from 1000 HP at most 900 may be taken and the 950 is cut to
    // that.
    EXPECT_EQ(action().damage, 900);
}

TEST_F(TechPlay, APoisonWeaponBesideTheTripleHitAccessoryStrikesOnce) {
    // The partner's real stats: the weapon's hit effect keeps the accessory's triple hit out.
    FIGHTSTG_battleFuncs.computeStats = savedFuncs.computeStats;
    // Static because ITEMS keeps pointers to both objects and this test does not take them out
    // again.
    static WeaponData weapon{};
    static AccessoryData ring{};
    weapon.statusChance = 64;
    weapon.statusPower = 64;
    // Item ids count from 1 and the table from 0, hence the subtraction; the equipment slots below
    // hold the ids.
    ITEMS[151 - 1] = ItemInfo{&weapon, 0, 0, 9, ITEM_TYPE_WEAPON_FIRST};
    ITEMS[316 - 1] = ItemInfo{&ring, 0, 0, 9, ITEM_TYPE_ACCESSORY_FIRST};
    PartnerStats& ps = pcPartners[0].info;
    ps.equip[0] = 151;
    ps.equip[4] = 316;
    TechData& t = row(5);
    t = TechData{};
    t.icon = 2;
    t.script = 1;
    rolls(R_POISON, {1});
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    EXPECT_EQ(action().hitCount, 1);
    EXPECT_EQ(action().effects[9], 0);
    EXPECT_EQ(playRules().calls[R_POISON], 1);
    // Without the weapon the accessory's three hits are rolled.
    ps.equip[0] = 0;
    FIGHTSTG_action.start(SIDE_PLAYER, 5);
    EXPECT_EQ(action().hitCount, 3);
    EXPECT_EQ(action().effects[9], 1);
    ps.equip[4] = 0;
}

// ---- Follow-up events ----

TEST_F(TechPlay, FollowUpsInAscendingCodeOneMessageAtATime) {
    struct Case {
        const char* name;
        uint8_t side;
        // Listed out of order on purpose in the first case: code 8 comes before code 2 here, yet
        // the poison message must come first, because the marks are scanned by code.
        std::vector<std::pair<int32_t, int32_t>> marks;
        // An HP drain tells what was gained: 50 drained at 480 of 500 gives 20. An MP drain tells
        // what was taken: 12 drained at 90 of 100 still tells 12, although the enemy gains 10.
        int32_t drain;
        int16_t hp, maxHp, mp, foeMp, foeMaxMp, item;
        // At 99 the stock does not grow, but the theft is told all the same and the enemy loses
        // its item, leaving -1 in its slot.
        int8_t stock;
        Lines want;
        int16_t wantHp, wantMp, wantFoeMp;
        int8_t wantStock;
    } cases[] = {
        {"drain after poison", 0, {{8, 1}, {2, 40}}, 50, 480, 500, 100, 10, 100, 0, 0,
         {"2 30 16 0", "18 0 20 0"}, 500, 100, 10, 0},
        {"MP drain of 12 from 5, enemy full", 16, {{29, 12}}, 12, 500, 500, 5, 100, 100, 0, 0, {"18 16 5 1"}, 500, 0,
         100, 0},
        {"MP drain fills the enemy", 16, {{29, 12}}, 12, 500, 500, 50, 90, 100, 0, 0, {"18 16 12 1"}, 500, 38, 100, 0},
        {"steal at 99 keeps 99", 0, {{12, 1}}, 0, 500, 500, 100, 10, 100, 7, 99, {"17 7 0 0"}, 500, 100, 10, 99},
        {"steal adds one", 0, {{12, 1}}, 0, 500, 500, 100, 10, 100, 7, 3, {"17 7 0 0"}, 500, 100, 10, 4},
        {"each raised amount, lowest first", 16, {{33, 5}}, 0, 500, 500, 100, 10, 100, 0, 0, {"19 0 0 0", "19 0 2 0"},
         500, 100, 10, 0},
        {"one raised amount", 16, {{32, 2}}, 0, 500, 500, 100, 10, 100, 0, 0, {"19 0 1 0"}, 500, 100, 10, 0},
        {"hits, refusal and critical are never told", 0, {{9, 1}, {10, 10}, {11, 11}, {27, 5}}, 0, 500, 500, 100, 10,
         100, 0, 0, {"2 52 16 0"}, 500, 100, 10, 0},
        {"end of battle", 16, {{35, 1}}, 0, 500, 500, 100, 10, 100, 0, 0, {"2 72 0 0"}, 500, 100, 10, 0},
        {"nothing recorded", 0, {}, 0, 500, 500, 100, 10, 100, 0, 0, {}, 500, 100, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        // Clears the members laid out before start and keeps start and whatever follows it. A data
        // member placed after start would survive from case to case.
        memset(&FIGHTSTG_action, 0, offsetof(BattleAction, start));
        for (auto [code, v] : c.marks) action().effects[code] = (uint8_t)v;
        action().drain = c.drain;
        action().tech = 5;
        BattleFighter& user = *battleActive(c.side);
        user.hp = c.hp;
        user.maxHp = c.maxHp;
        partner().mp = c.mp;
        foe().mp = c.foeMp;
        foe().maxMp = c.foeMaxMp;
        foe().item = c.item;
        // Item 0 stands for no item, so there is no count to look up.
        if (c.item) *pcItemCountRef(c.item) = c.stock;
        const int32_t frames = runToEnd(FIGHTSTG_startActionEvents(c.side));
        EXPECT_EQ(shown(), pages(c.want));
        EXPECT_EQ(user.hp, c.wantHp);
        EXPECT_EQ(partner().mp, c.wantMp);
        EXPECT_EQ(foe().mp, c.wantFoeMp);
        if (c.item) {
            EXPECT_EQ(*pcItemCountRef(c.item), c.wantStock);
            EXPECT_EQ(foe().item, -1);
        }
        if (c.marks.empty()) {
            EXPECT_EQ(frames, 3);  // state 0, the empty scan, the ending frame
        }
        // The follow-ups use up the marks, including those that are never told, so a second run
        // would find nothing.
        for (uint8_t e : action().effects) EXPECT_EQ(e, 0);
        // The next case may use the other side and expects round numbers there, so the fighter
        // just changed goes back to full HP.
        user.hp = user.maxHp = 500;
    }
    EXPECT_EQ(FIGHTSTG_events.funcs.result, 0);
}

// Turns marks into real ailments: the flags, the paralysis counter and the poison event, whose
// args[2] receives the power of 40 from the mark.
TEST_F(TechPlay, FollowUpsInflictWhatWasMarked) {
    action().tech = 5;
    action().effects[2] = 40;
    action().effects[3] = 20;
    action().effects[13] = 1;
    row(211) = TechData{};
    row(211).effectPower = 10;
    runToEnd(FIGHTSTG_startActionEvents(SIDE_ENEMY));
    EXPECT_EQ(shown(), pages(Lines{"2 30 0 0", "2 31 0 0", "2 68 0 0"}));
    EXPECT_EQ(partner().flags, STATUS_POISON | STATUS_PARALYSIS | STATUS_RESTRICT_0);
    EXPECT_EQ(partner().paralysis, 20);
    EXPECT_EQ(FIGHTSTG_events.events[FIGHTSTG_findFirstEvent(EVENT_POISON)].args[2], 40);

    // A target asleep already: sleep again without a word.
    notes.clear();
    // Plain assignment, so sleep is the only flag on the enemy. The mark of 9 must still reach its
    // sleep counter even though no message appears.
    foe().flags = STATUS_SLEEP;
    action().effects[5] = 9;
    runToEnd(FIGHTSTG_startActionEvents(SIDE_PLAYER));
    EXPECT_EQ(shown(), Lines{});
    EXPECT_EQ(foe().sleep, 9);
}

// ---- The technique sequence ----

struct SequenceCase {
    const char* name;
    uint8_t side;
    uint8_t icon, effect, script;
    int16_t kind;
    std::vector<int32_t> hits;
    int32_t damage;
    int32_t knockOut;  // roll answers of the knock-out
    uint8_t foeFlags;
    std::vector<int32_t> wakeUp;
    int32_t counterOn;  // the partner's counter roll
    int16_t foeHp;
};

// Plays whole uses from the announcement to the last answer. The damage told is that of one hit,
// while the HP lost is the total, held to 9999: three hits of 4000 leave 2001 of 12000.
TEST_F(TechPlay, SequenceFromAnnouncementToAftermath) {
    struct Case : SequenceCase {
        Lines want;
        int16_t wantFoeHp;
        int32_t wantKnockOuts;
    } cases[] = {
        {{"3 × 4000 takes 9999", 0, 2, 9, 1, 0, {1, 1, 1}, 4000, 0, 0, {}, 0, 12000},
         {"3 0 5 0", "16 16 4000 3"},
         2001,
         0},
        {{"a knock-out shows no result and nothing follows", 0, 2, 6, 1, 0, {1}, 10, 1, 0, {}, 0, 5000},
         {"3 0 5 0"},
         0,
         1},
        {{"kind 6: a knock-out leads to the enemy's answer", 0, 2, 6, 1, 6, {1}, 10, 1, 0, {}, 0, 5000},
         {"3 0 5 0", "6 16 0 0", "4 0 10 0"},
         0,
         1},
        {{"kind 6: a miss leads to the enemy's answer", 0, 2, 0, 1, 6, {0, 1}, 10, 0, 0, {}, 0, 5000},
         {"3 0 5 0", "2 29 16 0", "6 16 0 0", "4 0 10 0"},
         5000,
         0},
        {{"a miss elsewhere ends it", 0, 2, 0, 1, 0, {0}, 10, 0, 0, {}, 0, 5000}, {"3 0 5 0", "2 29 16 0"}, 5000, 0},
        {{"asleep before: wakes, then counterattacks", 0, 2, 0, 1, 0, {1}, 10, 0, STATUS_SLEEP, {1}, 0, 5000},
         {"3 0 5 0", "4 16 10 0", "7 43 16 0"},
         4990,
         0},
        {{"asleep before and stays asleep: nothing follows", 0, 2, 0, 1, 0, {1}, 10, 0, STATUS_SLEEP, {0}, 0, 5000},
         {"3 0 5 0", "4 16 10 0"},
         4990,
         0},
        {{"the finisher is announced by line 58", 0, 2, 0, 12, 0, {1}, 10, 0, 0, {}, 0, 5000},
         {"2 58 0 0", "4 16 10 0"},
         4990,
         0},
    };
    // The enemy's answer in kind 6 is its second technique.
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(foe().id);
    ASSERT_NE(entry, nullptr);
    // The row is reset so that the enemy's answer is a plain hit with the damage of the case,
    // whatever the loaded content holds.
    row(entry->techs[1]) = TechData{};
    row(entry->techs[1]).icon = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        // Events queued by one case would otherwise be counted in the next, which checks the exact
        // number of knock-outs.
        memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
        TechData& t = row(5);
        t = TechData{};
        t.icon = c.icon;
        t.effect = c.effect;
        t.script = c.script;
        // Set for all cases, but it takes effect only with effect 9. The others strike once, so a
        // hit of 10 leaves 4990 of 5000.
        t.hitCount = 3;
        FIGHTSTG_battle.state.kind = c.kind;
        hits({});
        for (int32_t h : c.hits) playRules().answers[R_HIT].push_back(h);
        playRules().anyDamage = c.damage;
        rolls(R_KNOCK_OUT, {c.knockOut});
        rolls(R_WAKE_UP, {});
        for (int32_t w : c.wakeUp) playRules().answers[R_WAKE_UP].push_back(w);
        foe().hp = c.foeHp;
        foe().flags = c.foeFlags;
        // The enemy's answers and counterattack hurt the partner, which would wear down over the
        // cases.
        partner().hp = 500;
        EXPECT_LT(runToEnd(FIGHTSTG_startTechAction(c.side, 5)), 2000);
        EXPECT_EQ(shown(), pages(c.want));
        EXPECT_EQ(foe().hp, c.wantFoeHp);
        EXPECT_EQ(queued(EVENT_KNOCK_OUT), c.wantKnockOuts);
    }
}

// The limit of 9999 does not apply to this pair: 6000 + 7000 is told as one 13000 and leaves 2000
// of 15000. From 9000 the HP stops at 0 and the knock-out is queued.
TEST_F(TechPlay, SequenceDoubleMagicIsNotCutAndHpStopsAtZero) {
    TechData& t = row(5);
    t = TechData{};
    t.icon = 3;
    t.effect = 31;
    playRules().damage[441] = 6000;
    playRules().damage[442] = 7000;
    foe().hp = 15000;
    runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 5));
    EXPECT_EQ(shown(), pages(Lines{"3 0 5 0", "4 16 13000 0"}));
    EXPECT_EQ(foe().hp, 2000);
    foe().hp = 9000;
    notes.clear();
    runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 5));
    EXPECT_EQ(foe().hp, 0);
    EXPECT_EQ(queued(EVENT_KNOCK_OUT), 1);
}

// Covers the uses that do not attack. Each step writes its own row, and the HP and MP left by one
// step are the start of the next.
TEST_F(TechPlay, SequenceOfOtherKinds) {
    // A row of no known kind ends after its announcement and applies nothing.
    row(5) = TechData{};
    EXPECT_LT(runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 5)), 30);
    EXPECT_EQ(shown(), pages(Lines{"3 0 5 0"}));

    // A whole-side heal with everyone at full HP.
    notes.clear();
    row(188) = TechData{};
    row(188).icon = 4;
    playRules().heal = 80;
    runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 188));
    EXPECT_EQ(shown(), pages(Lines{"3 0 188 0", "2 47 0 0"}));
    // One fighter healed by what it misses.
    notes.clear();
    // The rows are identical, so the number of the technique decides what it does: 188 heals the
    // whole side, 184 one fighter, and 190 below cures a status.
    row(184) = row(188);
    partner().hp = 450;
    runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 184));
    // The heal is 80, but 450 of 500 leaves room for 50, and that is the amount told.
    EXPECT_EQ(shown(), pages(Lines{"3 0 184 0", "8 0 50 0"}));
    EXPECT_EQ(partner().hp, 500);

    // A single cure on a fighter without the status.
    notes.clear();
    row(190) = row(188);
    runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 190));
    EXPECT_EQ(shown(), pages(Lines{"3 0 190 0", "1 47 0 0"}));

    // A lowering boost against an encounter that blocks it.
    notes.clear();
    row(204) = TechData{};
    row(204).icon = 5;
    row(204).effectPower = 20;
    BATTLE_SETUP.blocks[8] = 1;
    runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 204));
    EXPECT_EQ(shown(), pages(Lines{"3 0 204 0", "1 47 0 0"}));
    EXPECT_EQ(foe().boosts[0], 0);
    // The block belongs to the shared encounter setup, so it is lifted before other steps lower a
    // stat.
    BATTLE_SETUP.blocks[8] = 0;

    // The field boost: at most 127, its end after spirit × 12 + 1000.
    notes.clear();
    row(220) = TechData{};
    row(220).icon = 6;
    row(220).element = 4;
    row(220).effectPower = 120;
    playRules().stats[0].stats[2] = 200;
    runToEnd(FIGHTSTG_startTechAction(SIDE_PLAYER, 220));
    EXPECT_EQ(shown(), pages(Lines{"3 0 220 0", "1 101 0 0"}));
    EXPECT_EQ(FIGHTSTG_battle.state.boost.element, 4);
    EXPECT_EQ(FIGHTSTG_battle.state.boost.amount, 127);
    EXPECT_EQ(FIGHTSTG_events.events[FIGHTSTG_findFirstEvent(EVENT_FIELD_BOOST_END)].time, 3400);

    // The enemy's MP drain and heal.
    notes.clear();
    row(392) = TechData{};
    row(392).icon = 5;
    row(392).effectPower = 64;
    partner().mp = 30;
    foe().mp = 90;
    runToEnd(FIGHTSTG_startTechAction(SIDE_ENEMY, 392));
    // All 30 MP of the partner are taken and told, although the enemy at 90 has room for 10 and
    // stops at 100.
    EXPECT_EQ(shown(), pages(Lines{"3 16 392 0", "18 16 30 1"}));
    EXPECT_EQ(partner().mp, 0);
    EXPECT_EQ(foe().mp, 100);
}

// ---- Exchanges ----

TEST_F(TechPlay, ExchangesOfTheFirstTechnique) {
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(foe().id);
    ASSERT_NE(entry, nullptr);
    const int32_t first = entry->techs[0];
    row(first) = TechData{};
    row(first).icon = 2;
    row(first).mp = 5;
    foe().mp = 3;
    // A cost of 5 against 3 MP refuses the attack before any hit roll, so the partner keeps its
    // HP.
    runToEnd(FIGHTSTG_startFirstTech(SIDE_ENEMY));
    EXPECT_EQ(shown(), pages(Lines{"2 141 16 0"}));
    EXPECT_EQ(partner().hp, 500);
    EXPECT_EQ(playRules().calls[R_HIT], 0);

    // The partner's triple hit of 40 with two hits landed: 80.
    notes.clear();
    GET_VASKREL(partner().id)->skills[0] = 6;
    row(6) = TechData{};
    row(6).icon = 2;
    row(6).script = 6;
    playRules().stats[0].tripleHit = 1;
    playRules().anyDamage = 40;
    hits({1, 0, 1});
    runToEnd(FIGHTSTG_startFirstTech(SIDE_PLAYER));
    // The message gives the damage of one hit and the number landed, 40 and 2, and not their
    // product.
    EXPECT_EQ(shown(), pages(Lines{"2 8 0 0", "16 16 40 2"}));
    EXPECT_EQ(foe().hp, 4920);

    // A sleeping target that stays asleep: no counter, no gauge.
    notes.clear();
    playRules().stats[0].tripleHit = 0;
    foe().flags = STATUS_SLEEP;
    rolls(R_WAKE_UP, {0});
    runToEnd(FIGHTSTG_startFirstTech(SIDE_PLAYER));
    EXPECT_EQ(shown(), pages(Lines{"2 8 0 0", "4 16 40 0"}));

    // The partner counters a hit with a held technique, whatever its accessory.
    notes.clear();
    foe().flags = 0;
    partner().hp = 500;
    foe().mp = 100;
    playRules().counterDamage = 30;
    FIGHTSTG_queuePartnerTech(6);
    // Two answers, one for the enemy's attack and one for the partner's counter within the same
    // exchange.
    hits({1, 1});
    runToEnd(FIGHTSTG_startFirstTech(SIDE_ENEMY));
    EXPECT_EQ(shown(), pages(Lines{"2 8 16 0", "4 0 40 0", "5 0 6 0", "4 16 30 0"}));
    EXPECT_EQ(queued(EVENT_PARTNER_TECH), 0);
    EXPECT_EQ(foe().hp, 4850);
    // A held technique is used up by the counter and needs no counter roll, unlike a counter that
    // comes from the accessory.
    EXPECT_EQ(playRules().calls[R_COUNTER], 0);

    // Without a held technique and without a counter accessory: no counter,
    // the enemy's hit charges the gauge.
    notes.clear();
    // Emptied first, so that any value above 0 afterwards must come from this exchange.
    BATTLE_SETUP.gauges[0] = 0;
    runToEnd(FIGHTSTG_startFirstTech(SIDE_ENEMY));
    EXPECT_EQ(shown(), pages(Lines{"2 8 16 0", "4 0 40 0"}));
    EXPECT_GT(BATTLE_SETUP.gauges[0], 0);
}

TEST_F(TechPlay, CounterattackWithoutItsKnockOutEvent) {
    playRules().counterDamage = 900;
    FIGHTSTG_queuePartnerTech(6);
    row(6) = TechData{};
    row(6).icon = 2;
    foe().hp = 800;
    // The last argument of 1 keeps the knock-out event from being queued although the HP reaches
    // 0. The message still tells the whole 900, more than the 800 the enemy had.
    runToEnd(FIGHTSTG_startCounterattack(SIDE_PLAYER, 50, 1));
    EXPECT_EQ(foe().hp, 0);
    EXPECT_EQ(queued(EVENT_KNOCK_OUT), 0);
    EXPECT_EQ(shown(), pages(Lines{"5 0 6 0", "4 16 900 0"}));
    // Nothing received: refused.
    notes.clear();
    Task* t = FIGHTSTG_startCounterattack(SIDE_PLAYER, 0, 0);
    // One step is enough for the refusal to show in the state. The task is then killed by hand,
    // since it is not run to its end here.
    TASK_REGISTRY.funcs.run(t);
    EXPECT_EQ(t->state, TASK_LEAVING);
    TASK_REGISTRY.funcs.kill(t);
    EXPECT_EQ(shown(), Lines{});
}

// Replaces the table lookup and returns one shared entry for any id, so a test can write the
// enemy's counter action itself. The entry is not const, which makes the const_cast on the result
// legal.
const BattleTableEntry* givenEntry(int32_t) {
    static BattleTableEntry entry;
    return &entry;
}

TEST_F(TechPlay, CountersOnlyWhenAllowed) {
    row(6) = TechData{};
    row(6).icon = 2;
    row(7) = row(6);
    GET_VASKREL(partner().id)->skills[0] = 6;
    playRules().counterDamage = 25;
    // Refused counters end in state 2 without a word; the others play out.
    auto counter = [&](uint8_t side) -> Lines {
        notes.clear();
        Task* t = FIGHTSTG_startCounterattack(side, 50, 0);
        TASK_REGISTRY.funcs.run(t);
        if (t->state == TASK_LEAVING) {
            TASK_REGISTRY.funcs.kill(t);
            return {"refused"};
        }
        runToEnd(t);
        return shown();
    };
    // The word for a refusal is no message, so it must not go through the conversion that the
    // wanted message lines need.
    const auto outcome = [&](const Lines& want) { return want == Lines{"refused"} ? want : pages(want); };
    // The partner's own counter: the counter accessory and the roll.
    struct Own {
        uint8_t accessory;
        int32_t roll;
        Lines want;
    } own[] = {{0, 1, {"refused"}}, {30, 0, {"refused"}}, {30, 1, {"6 0 6 0", "4 16 25 0"}}};
    for (const Own& c : own) {
        // Joins the two inputs into one number for the failure output: accessory 30 with roll 1
        // reads 301.
        SCOPED_TRACE(c.accessory * 10 + c.roll);
        playRules().stats[0].counter = c.accessory;
        rolls(R_COUNTER, {c.roll});
        EXPECT_EQ(counter(SIDE_PLAYER), outcome(c.want));
    }
    // A paralysed counterattacker that stays stiff.
    partner().flags = STATUS_PARALYSIS;
    rolls(R_PARALYSED, {1});
    rolls(R_COUNTER, {1});
    EXPECT_EQ(counter(SIDE_PLAYER), Lines{"refused"});
    partner().flags = 0;

    // The enemy's counter action: its condition (5: MP at least the argument).
    const BattleTableEntry* (*saved)(int32_t) = FIGHTSTG_battleTableFunc;
    FIGHTSTG_battleTableFunc = givenEntry;
    BattleTableEntry& entry = *const_cast<BattleTableEntry*>(givenEntry(0));
    entry = BattleTableEntry{};
    entry.techs[0] = 6;
    entry.techs[1] = 7;
    struct Enemy {
        // Selects the action: 1 plays the first technique of the entry, here 6, and 2 the second,
        // here 7.
        uint8_t target, condition;
        int16_t arg;
        Lines want;
    } enemy[] = {
        {1, 0, 0, {"refused"}},
        {1, 5, 1000, {"refused"}},
        {1, 5, 0, {"6 16 6 0", "4 0 25 0"}},
        {2, 5, 0, {"5 16 7 0", "4 0 25 0"}},
        {4, 5, 0, {"refused"}},  // running away is no counter
    };
    for (const Enemy& c : enemy) {
        SCOPED_TRACE(c.target * 100 + c.condition);
        entry.counter = BattleTableAction{c.target, c.condition, c.arg};
        EXPECT_EQ(counter(SIDE_ENEMY), outcome(c.want));
        // Each counter that goes through costs the partner 25 HP.
        partner().hp = 500;
    }
    FIGHTSTG_battleTableFunc = saved;
}

TEST_F(TechPlay, OneHpTurnAndTheLastEnemysTurns) {
    partner().hp = 321;
    runToEnd(FIGHTSTG_startOneHpTurn());
    // The damage is made to fit the HP at hand: 321 - 1 = 320, told as a normal hit of the enemy's
    // second technique.
    EXPECT_EQ(partner().hp, 1);
    const int32_t second = FIGHTSTG_battleTableFunc(foe().id)->techs[1];
    EXPECT_EQ(shown(), pages(Lines{"3 16 " + std::to_string(second) + " 0", "4 0 320 0"}));
    EXPECT_EQ(queued(EVENT_LAST_ENEMY), 1);
    EXPECT_EQ(queued(EVENT_ENEMY_TURN), 1);

    // Kind 6: a weakened enemy waits while its weakness lasts.
    notes.clear();
    FIGHTSTG_battle.state.kind = 6;
    FIGHTSTG_weakenEnemy();
    runToEnd(FIGHTSTG_startEnemyAttack(0, 0));
    EXPECT_EQ(shown(), Lines{});
    // The waiting hangs on this event: once it is gone the enemy attacks again, and after that
    // attack the weakened state reads 0.
    FIGHTSTG_freeEvent(FIGHTSTG_findFirstEvent(EVENT_WEAKNESS_END));
    runToEnd(FIGHTSTG_startEnemyAttack(0, 0));
    // Only the first message is compared, as the exchange may go on. With no message at all, at
    // throws and the test fails.
    EXPECT_EQ(shown().at(0), pages({"2 8 16 0"}).at(0));
    EXPECT_EQ(FIGHTSTG_battle.state.weakened, 0);
}

// ---- Revival ----

TEST_F(TechPlay, RevivalClearsAilmentsAndRestoresHp) {
    BattleFighter& p = partner();
    p.hp = 0;
    p.flags = STATUS_POISON | STATUS_SLEEP;
    FIGHTSTG_inflictPoison(SIDE_PLAYER, 0, 10);
    FIGHTSTG_inflictSleep(SIDE_PLAYER, 0, 10);
    row(375) = TechData{};
    row(375).effectPower = 64;
    playRules().stats[0].stats[1] = 100;
    FIGHTSTG_reviveFighter(375, 0);
    EXPECT_EQ(p.hp, 500);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(queued(EVENT_POISON) + queued(EVENT_SLEEP_END), 0);
    // Half of the stat: 100 × 64 / 128 = 50. The boosts have one end event per stat, numbered from
    // EVENT_BOOST_END, so the event for index 1 is the one expected.
    EXPECT_EQ(p.boosts[1], 50);
    EXPECT_EQ(queued(EVENT_BOOST_END + 1), 1);
    // Nothing is checked after these two calls; they pass by returning without touching a fighter
    // that is not there.
    FIGHTSTG_reviveFighter(375, 1);  // an empty slot
    FIGHTSTG_reviveFighter(375, 7);  // no slot at all
}

}  // namespace
