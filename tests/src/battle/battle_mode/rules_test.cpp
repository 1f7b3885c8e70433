/*
 * Checks the battle's damage, healing, cost and chance rules against stats and random draws that
 * the tests choose. The fixture swaps the stat computation in the battle's function table for one
 * that hands out statsOf, so a test fills statsOf and technique row 0, then calls a rule with
 * technique id 1. One test writes thousands of random inputs and results to a file and has a
 * separate Python model recompute them. The others pin single edges by hand, feeding a draw just
 * below and just at a chance. The accessory range test calls the real stat computation directly,
 * past the swap.
 */
#include "battle/battle_mode/rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/content.h"
#include "fixtures/disc_builder.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"
#include "src/battle/battle_env.h"
#include "qzk_test_paths.h"

namespace {

using qzktest::BattleEnv;
using qzktest::ScriptedRandom;

// The stats each side's active fighter computes to, set by the tests.
BattleStats statsOf[2];
// Stands in for the stat computation. The result is copied into one of two shared buffers, picked
// by `which`: nonzero fills buffer 0, zero fills buffer 1. A rule that asks for both fighters must
// therefore pass different values, or the second result overwrites the first. Any side other than
// 0 reads statsOf[1].
BattleStats* givenStats(uint8_t side, int32_t which, int32_t) {
    BattleStats* out = &FIGHTSTG_battleFuncs.stats[which ? 0 : 1];
    *out = statsOf[side ? 1 : 0];
    return out;
}

// Fixture that leaves the stat function and technique row 0 as it found them. Tests may overwrite
// that row freely, since its content is put back after each one.
class RulesTest : public BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        // The pointer and the row are saved after the base set-up has run, so what comes back at
        // the end is the state the base environment established.
        saved = FIGHTSTG_battleFuncs.computeStats;
        savedRow = *pcTechRef(0);
        FIGHTSTG_battleFuncs.computeStats = givenStats;
        statsOf[0] = statsOf[1] = BattleStats{};
        // The ids matter where a rule or a test looks a fighter up: the steal cases read the item
        // chance from the table entry of enemy 60.
        FIGHTSTG_battle.state.fighters[0][0].id = 100;
        FIGHTSTG_battle.state.fighters[1][0].id = 60;
    }
    void TearDown() override {
        // Undone in the reverse order of the set-up, before the base class takes its own
        // environment down.
        FIGHTSTG_battleFuncs.computeStats = saved;
        *pcTechRef(0) = savedRow;
        BattleEnv::TearDown();
    }
    TechData& tech() { return *pcTechRef(0); }  // technique id 1

    BattleStats* (*saved)(uint8_t, int32_t, int32_t) = nullptr;
    TechData savedRow{};
};

// A small generator, so the grid is the same on every run.
struct Lcg {
    // The seed is fixed for each instance, so a failing grid line can be reproduced by running the
    // test again.
    uint32_t s = 12345;
    int32_t next(int32_t n) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on; a signed state
        // would overflow with undefined behaviour.
        s = s * 1103515245u + 12345u;
        // The low 8 bits are dropped because they repeat with short periods in such a generator.
        // What is left fits in 24 bits, so the result is never negative. From the seed 12345 the
        // state becomes 3554416254, shifted 13884438, and next(2) gives 0. n must be above 0, as
        // it is the divisor.
        return (int32_t)((s >> 8) % (uint32_t)n);
    }
    // Mostly ordinary values, now and then 0.
    int32_t stat(int32_t n) { return next(8) == 0 ? 0 : next(n); }
};

// Fills one fighter's stats from the generator. The order of the draws is part of the grid:
// adding, removing or moving one shifts each value drawn after it, in this record and in the
// following ones.
void randomStats(Lcg& g, BattleStats& s) {
    s = BattleStats{};
    s.level = (int16_t)g.next(100);
    for (int16_t& v : s.stats) v = (int16_t)g.stat(400);
    // A quarter of the resistances sit on an edge of the magic factor's bands.
    static const int16_t kBandEdges[] = {0, 1, 99, 100, 299, 300, 1300, 1301};
    // Of the resistances not taken from the edge list, one in six ranges up to 1499, so the high
    // bands are reached between the edges too; the others stay below 300 and are sometimes 0. The
    // index bound 8 has to match the length of kBandEdges.
    for (int16_t& v : s.resist)
        v = g.next(4) == 0 ? kBandEdges[g.next(8)] : (int16_t)(g.next(6) == 0 ? g.next(1500) : g.stat(300));
    s.family = (uint8_t)g.next(5);
    // Bonus, cut, triple hit and critical bonus are mostly 0, so the formulas are also compared
    // often without these terms.
    s.damageBonus = (uint8_t)(g.next(3) == 0 ? g.next(64) : 0);
    s.damageCut = (uint8_t)(g.next(4) == 0 ? g.next(60) : 0);
    for (uint8_t& f : s.weaponFamilies) f = (uint8_t)g.next(5);
    s.element = (uint8_t)g.next(10);
    s.elementPower = (uint8_t)g.next(128);
    s.tripleHit = (uint8_t)(g.next(4) == 0);
    s.criticalBonus = (uint8_t)(g.next(3) == 0 ? g.next(30) : 0);
}

// Writes the stats the model receives, as one JSON object. Level and the steal, accuracy and
// run-away fields are left out, so a formula that starts to depend on one of them needs it added
// here and in the model.
std::string statsJson(const BattleStats& s) {
    std::string j = "{\"stats\":[";
    for (int k = 0; k < 5; k++) j += std::to_string(s.stats[k]) + (k < 4 ? "," : "");
    j += "],\"resist\":[";
    for (int k = 0; k < 12; k++) j += std::to_string(s.resist[k]) + (k < 11 ? "," : "");
    j += "],\"weaponFamilies\":[";
    for (int k = 0; k < 3; k++) j += std::to_string(s.weaponFamilies[k]) + (k < 2 ? "," : "");
    char rest[256];
    // The fixed text and seven numbers stay well below 256 characters; a longer format needs a
    // larger buffer, because snprintf would cut the text and leave broken JSON.
    snprintf(rest, sizeof rest,
             "],\"family\":%d,\"damageBonus\":%d,\"damageCut\":%d,\"element\":%d,\"elementPower\":%d,"
             "\"tripleHit\":%d,\"criticalBonus\":%d}",
             s.family, s.damageBonus, s.damageCut, s.element, s.elementPower, s.tripleHit, s.criticalBonus);
    return j + rest;
}

// Each pass draws a complete random situation, runs one of nine formulas on it and logs inputs and
// result as a line of JSON. The 5400 passes give each formula 600 lines. The model then recomputes
// the results from the logged inputs, so whatever a formula reads must be in its line.
TEST_F(RulesTest, FormulasMatchAnIndependentTranscriptionOverAGrid) {
    const std::string path = discScratch("battle_formulas.jsonl");
    FILE* out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    Lcg g;
    const char* names[] = {"physical", "magic", "counter", "poison", "heal", "autoHeal", "boost", "gauge", "cost"};
    BattleState& st = FIGHTSTG_battle.state;
    for (int i = 0; i < 9 * 600; i++) {
        // Indexes `names` as well as the switch below, so the two must keep the same order; 8, the
        // technique cost, falls to the default branch.
        const int f = i % 9;
        const uint8_t side = g.next(2) ? SIDE_ENEMY : SIDE_PLAYER;
        randomStats(g, statsOf[side ? 1 : 0]);
        randomStats(g, statsOf[side ? 0 : 1]);
        // References into statsOf, not copies: the line logged later shows the same values the
        // formula received through givenStats.
        const BattleStats& a = statsOf[side ? 1 : 0];
        const BattleStats& t = statsOf[side ? 0 : 1];
        TechData& row = tech();
        // Cleared first, so that fields not drawn below are 0 instead of left from the previous
        // pass.
        row = TechData{};
        row.power = (uint16_t)g.next(300);
        row.mp = (uint16_t)g.next(40);
        row.element = (uint8_t)g.next(10);
        row.elementPower = (uint8_t)g.next(128);
        row.family = (uint8_t)g.next(5);
        row.effect = (uint8_t)g.next(14);
        row.effectPower = (uint8_t)g.next(100);
        row.script = (uint8_t)g.next(14);
        // Braces guarantee that the two draws happen left to right; as arguments of an ordinary
        // function call their order would be up to the compiler and the grid could differ between
        // builds.
        st.boost = {(int16_t)g.next(10), (int16_t)g.next(128)};
        BATTLE_SETUP.enemies[0].strength = (int16_t)g.next(64);
        BattleFighter& actor = *battleActive(side);
        BattleFighter& target = *battleActive(opposingSide(side));
        actor.special = (uint8_t)g.next(2);
        target.flags = (uint8_t)g.next(16);
        target.paralysis = (uint8_t)g.next(256);
        target.sleep = (uint8_t)g.next(256);
        target.confusion = (uint8_t)g.next(256);
        // Maximum HP is 0 about one time in eight, which exercises the zero divisors. Current HP
        // is drawn apart from it and may lie above the maximum.
        target.maxHp = actor.maxHp = (int16_t)g.stat(3000);
        target.hp = actor.hp = (int16_t)(1 + g.next(3000));
        const int32_t draws[2] = {g.next(4096), g.next(4096)};
        // Created after the situation is drawn and alive until the pass ends. Two values are
        // supplied, and both are logged whether or not the formula uses them.
        ScriptedRandom random({draws[0], draws[1]});
        int32_t result = 0;
        std::string extra;
        switch (f) {
            case 0: result = FIGHTSTG_computeDamage(side, 1); break;
            case 1: result = FIGHTSTG_computeMagicDamage(side, 1); break;
            case 2: {
                const int32_t value = g.next(2000);
                // The enemy side's counterattack is never its own.
                result = FIGHTSTG_computeCounterDamage(SIDE_ENEMY, 1, value);
                extra = ",\"value\":" + std::to_string(value);
                break;
            }
            case 3: {
                // The function takes its arguments as an array: the side, a 0 and the poison
                // strength, here 0 to 255. Maximum HP is logged in the extra fields because the
                // shared part of the line does not hold it.
                const int32_t args[3] = {side, 0, g.next(256)};
                result = FIGHTSTG_getDamage(args);
                extra = ",\"strength\":" + std::to_string(args[2]) + ",\"maxHp\":" + std::to_string(actor.maxHp);
                break;
            }
            case 4: result = FIGHTSTG_computeHeal(side, 1); break;
            case 5: {
                const int32_t big = g.next(2);
                result = FIGHTSTG_getHeal(side, 0, big);
                extra = ",\"big\":" + std::to_string(big) + ",\"maxHp\":" + std::to_string(actor.maxHp);
                break;
            }
            case 6: {
                // Separate declarators are evaluated in order, so kind is drawn before percent.
                // Percent runs from -512 to 512 and the starting boost from -100 to 99, which
                // covers both signs of each.
                const int32_t kind = g.next(3), percent = g.next(1025) - 512;
                const int16_t cur = (int16_t)(g.next(200) - 100);
                actor.boosts[kind] = cur;
                // The outcome is the changed field itself, so it is read back from the fighter
                // after the call; the starting value has to be logged apart, as it is gone by
                // then.
                FIGHTSTG_changeBoost(side, 0, kind, percent);
                result = actor.boosts[kind];
                extra = ",\"kind\":" + std::to_string(kind) + ",\"percent\":" + std::to_string(percent) +
                        ",\"cur\":" + std::to_string(cur);
                break;
            }
            case 7: {
                const int32_t damage = g.next(12000);
                GAME.party[0] = -1;  // no partner, so no gauge accessory
                result = FIGHTSTG_getGaugeGain(damage);
                // The call takes no side, so the maximum HP logged is that of the player's first
                // fighter, whichever side was drawn for the pass.
                extra = ",\"value\":" + std::to_string(damage) + ",\"maxHp\":" + std::to_string(st.fighters[0][0].maxHp);
                break;
            }
            default: {
                // The flag is combined with the technique id and marks a taken-over skill, which
                // costs more.
                const int32_t flag = g.next(2) ? 0x4000 : 0;
                GAME.party[0] = -1;
                result = FIGHTSTG_getTechCost(side, 1 | flag);
                extra = ",\"flag\":" + std::to_string(flag);
                break;
            }
        }
        // The poison tick and the boost read the acting side's own fighter as T.
        const BattleStats& tOf = (f == 3 || f == 6) ? a : t;
        // For the counter, A is always the enemy and T the partner, whatever side was drawn,
        // because the call above is fixed to the enemy side; the ternaries swap the records to
        // match. The optional fields in `extra` start with a comma, so they can follow `out`
        // directly. The temporary strings live until the call has finished.
        fprintf(out,
                "{\"f\":\"%s\",\"side\":%d,\"A\":%s,\"T\":%s,\"tech\":{\"power\":%d,\"mp\":%d,\"element\":%d,"
                "\"elementPower\":%d,\"family\":%d,\"effect\":%d,\"effectPower\":%d,\"script\":%d},"
                "\"boost\":[%d,%d],\"enemyStrength\":%d,\"special\":%d,\"target\":[%d,%d,%d,%d],"
                "\"draws\":[%d,%d],\"out\":%d%s}\n",
                names[f], side, statsJson(f == 2 ? statsOf[1] : a).c_str(), statsJson(f == 2 ? statsOf[0] : tOf).c_str(),
                row.power, row.mp, row.element, row.elementPower, row.family, row.effect, row.effectPower, row.script,
                st.boost.element, st.boost.amount, BATTLE_SETUP.enemies[0].strength,
                (f == 2 ? st.fighters[1][0] : actor).special, (f == 2 ? st.fighters[0][0] : target).flags,
                (f == 2 ? st.fighters[0][0] : target).paralysis, (f == 2 ? st.fighters[0][0] : target).sleep,
                (f == 2 ? st.fighters[0][0] : target).confusion, draws[0], draws[1], result, extra.c_str());
    }
    // The file must be closed before the model starts, or lines still in the output buffer would
    // be missing from what it reads.
    fclose(out);
    std::string report;
    EXPECT_EQ(qzktest::runModel(QZK_SOURCE_DIR, "tests/src/battle/battle_mode/formulas_model.py", path, &report), 0) << report;
    // The space before the 0 matters: without it a report of 10 mismatches would match as well.
    EXPECT_NE(report.find(" 0 mismatches"), std::string::npos) << report;
}

// Walks through single draws at the limits of several rolls. The blocks share the fixture's state
// and build on each other, so the technique and stats left by one are the starting point of the
// next.
TEST_F(RulesTest, RollsFromTheEdgeList) {
    BattleState& st = FIGHTSTG_battle.state;
    tech() = TechData{};
    tech().accuracy = 0;
    statsOf[0].level = 1;
    statsOf[1].level = 90;  // far above: chances below 0
    struct Case {
        const char* name;
        int16_t kind;
        uint8_t side;
        int32_t draw;
        int32_t want;
    } hits[] = {
        {"kind 6 player, draw 42", 6, SIDE_PLAYER, 42, 0},
        {"kind 6 player, draw 43", 6, SIDE_PLAYER, 43, 1},
        {"partner without floor", 0, SIDE_PLAYER, 0, 0},
        {"enemy floor 32, draw 31", 0, SIDE_ENEMY, 31, 1},
        {"enemy floor 32, draw 32", 0, SIDE_ENEMY, 32, 0},
    };
    // In kind 6 the player's roll runs the other way round: draws below 43 miss and draws from 43
    // on hit, whereas the enemy's floor succeeds on draws below 32.
    for (const Case& c : hits) {
        SCOPED_TRACE(c.name);
        st.kind = c.kind;
        ScriptedRandom random({c.draw});
        EXPECT_EQ(FIGHTSTG_rollHit(c.side, 1), c.want);
    }
    // Back to the ordinary kind, so the rolls below are not made under kind 6.
    st.kind = 0;

    // A blocked ailment fails for the player without a draw, not for the enemy.
    BATTLE_SETUP.blocks[0] = 1;
    tech().effect = 2;
    tech().effectChance = 127;
    tech().effectPower = 9;
    {
        // A single draw is enough for both calls: the blocked player roll leaves it untouched and
        // the enemy's roll then uses it. A successful poison roll returns the technique's effect
        // power, 9, instead of 1.
        ScriptedRandom random({0});
        EXPECT_EQ(FIGHTSTG_rollPoison(SIDE_PLAYER, 1), 0);
        EXPECT_EQ(random.draws(), 0);
        EXPECT_EQ(FIGHTSTG_rollPoison(SIDE_ENEMY, 1), 9);
    }
    // Ailment chances stay within 1-127.
    statsOf[0].resist[8] = statsOf[0].resist[4] = 1000;
    {
        // The resistances push the chance to 127 - 2000 / 8 = -123, which is raised to 1: draw 0
        // still succeeds and draw 1 already fails.
        ScriptedRandom random({0, 1});
        EXPECT_EQ(FIGHTSTG_rollParalysis(SIDE_ENEMY, 1), 1);
        EXPECT_EQ(FIGHTSTG_rollParalysis(SIDE_ENEMY, 1), 0);
    }
    // Weapon paralysis for a plain technique; nothing for sleep.
    tech().effect = 0;
    statsOf[0] = statsOf[1] = BattleStats{};
    statsOf[0].statuses[1].chance = 40;
    statsOf[0].stats[3] = 80;  // wisdom: base 40 + 10
    {
        // The weapon's 40 plus 80 / 8 for wisdom makes 50, so 49 is the last draw that succeeds.
        ScriptedRandom random({49, 50, 0});
        EXPECT_EQ(FIGHTSTG_rollParalysis(SIDE_PLAYER, 1), 1);
        EXPECT_EQ(FIGHTSTG_rollParalysis(SIDE_PLAYER, 1), 0);
    }
    // Steal with nothing held: no draw.
    st.fighters[1][0].item = 0;
    {
        ScriptedRandom random({0});
        EXPECT_EQ(FIGHTSTG_rollSteal(SIDE_PLAYER, 1), 0);
        EXPECT_EQ(random.draws(), 0);
    }
    // Paralysis strength 0 still costs the turn on draws 0-31.
    st.fighters[0][0].paralysis = 0;
    {
        // A result of 1 means the turn is lost.
        ScriptedRandom random({31, 32});
        EXPECT_EQ(FIGHTSTG_testParalysis(SIDE_PLAYER), 1);
        EXPECT_EQ(FIGHTSTG_testParalysis(SIDE_PLAYER), 0);
    }
    // Zero divisors count as 1: a counter against a partner of 0 maximum HP.
    st.fighters[0][0].maxHp = 0;
    {
        // With the divisor taken as 1 the chance is 160, above the range of 128, so even the
        // highest draw succeeds.
        ScriptedRandom random({127});
        EXPECT_EQ(FIGHTSTG_rollCounter(SIDE_ENEMY, 2), 1);  // 2 * 64 + 32
    }
}

// A roll of the given chance: the draw just below it succeeds and the draw at
// it fails, the draw being the number drawn modulo `range` (a chance of
// `range` or more always succeeds, one of 0 or less never does); one draw a roll.
void expectChance(const std::function<int32_t()>& roll, int32_t chance, int32_t range = 128) {
    struct Draw {
        int32_t value, want;
    };
    // Draws above the range prove that the roll reduces them first. For a chance of 8 in 128 the
    // draws are 7 and 8, then 263 and 136, which reduce to 7 and 8 again.
    std::vector<Draw> draws;
    if (chance <= 0)
        draws = {{0, 0}, {range - 1, 0}};
    else if (chance >= range)
        draws = {{range - 1, 1}, {2 * range - 1, 1}};
    else
        draws = {{chance - 1, 1}, {chance, 0}, {2 * range + chance - 1, 1}, {range + chance, 0}};
    // The roll runs up to four times on one set-up, so it must not change the values its own
    // chance depends on.
    for (const Draw& d : draws) {
        ScriptedRandom random({d.value});
        EXPECT_EQ(roll(), d.want) << "draw " << d.value << " against " << chance;
        // A roll with a chance of 0 or less, or one that cannot fail, must still use up its draw;
        // skipping it would shift the random numbers of whatever follows.
        EXPECT_EQ(random.draws(), 1);
    }
}

// Running away at each edge of its terms, the chance of every row worked out
// by hand.
TEST_F(RulesTest, RunAwayAtTheEdgesOfEachTerm) {
    // Kept apart from chances of 0 or below, which still take a draw: the enemy slower by 700 has
    // a chance of -6 and draws once, while a sleeping fighter draws nothing.
    enum { NEVER = -1000 };  // refused before any draw
    // The row "every term" shows the order of the steps: (2 + 1) x 8 = 24 is halved to 12, then
    // the level lead of 7, a tenth of the speed lead of 25, which is 2, and the bonus of 3 make
    // 24. For the paralysed enemy against a guard, 64 is halved twice to 16 and 3 is added.
    struct Case {
        const char* name;
        uint8_t side;
        uint8_t flags;     // the running fighter's
        int16_t attempts;  // runAttempts
        int16_t level, speed;        // the running fighter's
        int16_t otherLevel, otherSpeed;
        uint8_t bonus, guard;  // runAwayBonus of the runner, runAwayGuard of the other
        uint8_t block;         // the run-away block of the encounter
        int32_t chance;
    } cases[] = {
        // The partner: (attempts + 1) x 8, halved when paralysed, then the leads it holds and its bonus.
        {"partner slower", SIDE_PLAYER, 0, 0, 20, 50, 20, 60, 0, 0, 0, 8},
        {"partner as fast", SIDE_PLAYER, 0, 0, 20, 60, 20, 60, 0, 0, 0, 8},
        {"partner faster by 9", SIDE_PLAYER, 0, 0, 20, 69, 20, 60, 0, 0, 0, 8},
        {"partner faster by 10", SIDE_PLAYER, 0, 0, 20, 70, 20, 60, 0, 0, 0, 9},
        {"partner faster by 19", SIDE_PLAYER, 0, 0, 20, 79, 20, 60, 0, 0, 0, 9},
        {"partner faster by 20", SIDE_PLAYER, 0, 0, 20, 80, 20, 60, 0, 0, 0, 10},
        {"partner lower level", SIDE_PLAYER, 0, 0, 10, 60, 20, 60, 0, 0, 0, 8},
        {"partner level one higher", SIDE_PLAYER, 0, 0, 21, 60, 20, 60, 0, 0, 0, 9},
        {"partner level 30 higher", SIDE_PLAYER, 0, 0, 50, 60, 20, 60, 0, 0, 0, 38},
        {"second attempt", SIDE_PLAYER, 0, 1, 20, 60, 20, 60, 0, 0, 0, 16},
        {"fifteenth attempt", SIDE_PLAYER, 0, 14, 20, 60, 20, 60, 0, 0, 0, 120},
        {"sixteenth attempt", SIDE_PLAYER, 0, 15, 20, 60, 20, 60, 0, 0, 0, 128},
        {"paralysed", SIDE_PLAYER, 2, 0, 20, 60, 20, 60, 0, 0, 0, 4},
        {"paralysed, third attempt", SIDE_PLAYER, 2, 2, 20, 60, 20, 60, 0, 0, 0, 12},
        {"paralysed: the level lead is not halved", SIDE_PLAYER, 2, 0, 25, 60, 20, 60, 0, 0, 0, 9},
        {"paralysed: the speed lead is not halved", SIDE_PLAYER, 2, 0, 20, 90, 20, 60, 0, 0, 0, 7},
        {"bonus", SIDE_PLAYER, 0, 0, 20, 60, 20, 60, 20, 0, 0, 28},
        {"largest bonus", SIDE_PLAYER, 0, 0, 20, 60, 20, 60, 255, 0, 0, 263},
        {"every term", SIDE_PLAYER, 2, 2, 27, 85, 20, 60, 3, 0, 0, 24},
        {"the enemy's guard does not hold the partner", SIDE_PLAYER, 0, 0, 20, 60, 20, 60, 0, 1, 0, 8},
        {"confused or restricted in form still runs", SIDE_PLAYER, 4 | 32, 0, 20, 60, 20, 60, 0, 0, 0, 8},
        {"asleep", SIDE_PLAYER, 8, 5, 90, 300, 20, 60, 100, 0, 0, NEVER},
        {"no switching", SIDE_PLAYER, 16, 5, 90, 300, 20, 60, 100, 0, 0, NEVER},
        {"blocked", SIDE_PLAYER, 0, 5, 90, 300, 20, 60, 100, 0, 1, NEVER},
        // The enemy: 64 (32 against a guard), halved when paralysed, plus a tenth of the
        // speed difference toward zero, which may be negative; nothing else counts.
        {"enemy slower by 9", SIDE_ENEMY, 0, 0, 20, 51, 20, 60, 0, 0, 0, 64},
        {"enemy slower by 15", SIDE_ENEMY, 0, 0, 20, 45, 20, 60, 0, 0, 0, 63},
        {"enemy slower by 20", SIDE_ENEMY, 0, 0, 20, 40, 20, 60, 0, 0, 0, 62},
        {"enemy as fast", SIDE_ENEMY, 0, 0, 20, 60, 20, 60, 0, 0, 0, 64},
        {"enemy faster by 10", SIDE_ENEMY, 0, 0, 20, 70, 20, 60, 0, 0, 0, 65},
        {"enemy faster by 640", SIDE_ENEMY, 0, 0, 20, 700, 20, 60, 0, 0, 0, 128},
        {"enemy slower by 640", SIDE_ENEMY, 0, 0, 20, 10, 20, 650, 0, 0, 0, 0},
        {"enemy slower by 700", SIDE_ENEMY, 0, 0, 20, 10, 20, 710, 0, 0, 0, -6},
        {"guard", SIDE_ENEMY, 0, 0, 20, 60, 20, 60, 0, 1, 0, 32},
        {"paralysed enemy", SIDE_ENEMY, 2, 0, 20, 60, 20, 60, 0, 0, 0, 32},
        {"paralysed enemy against a guard, faster by 30", SIDE_ENEMY, 2, 0, 20, 90, 20, 60, 0, 1, 0, 19},
        {"enemy level, attempts, bonus and the block do not count", SIDE_ENEMY, 16, 9, 90, 60, 1, 60, 90, 0, 1, 64},
        {"any side but 0 is the enemy's", 1, 0, 0, 20, 60, 20, 60, 0, 0, 0, 64},
        {"enemy asleep", SIDE_ENEMY, 8, 0, 20, 700, 20, 60, 0, 0, 0, NEVER},
    };
    BattleState& st = FIGHTSTG_battle.state;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The runner's stats go to its own side and the opponent's to the other. Testing for
        // nonzero, not for SIDE_ENEMY, also places the row with side 1 correctly.
        BattleStats& a = statsOf[c.side ? 1 : 0];
        BattleStats& t = statsOf[c.side ? 0 : 1];
        a = t = BattleStats{};
        a.flags = c.flags, a.level = c.level, a.stats[4] = c.speed, a.runAwayBonus = c.bonus;
        t.level = c.otherLevel, t.stats[4] = c.otherSpeed, t.runAwayGuard = c.guard;
        st.runAttempts = c.attempts;
        // Written for each row, also with 0, so a block set by one row does not reach the next.
        BATTLE_SETUP.blocks[11] = c.block;
        if (c.chance == NEVER) {
            ScriptedRandom random({0});
            EXPECT_EQ(FIGHTSTG_testRunAway(c.side), 0);
            // The result 0 alone could also be a lost roll; the unused draw shows that the attempt
            // was refused beforehand.
            EXPECT_EQ(random.draws(), 0);
            continue;
        }
        expectChance([&] { return FIGHTSTG_testRunAway(c.side); }, c.chance);
    }
}

// The other rolls at the edges the edge list above leaves: a clamp, a
// division toward zero, a cap, a term that stands in for another. Each
// chance is worked out by hand.
TEST_F(RulesTest, OtherRollsAtTheirEdges) {
    BattleState& st = FIGHTSTG_battle.state;
    BattleStats& partner = statsOf[0];
    BattleStats& enemy = statsOf[1];
    // Any item other than 0 will do; with 0 the steal cases would end without a draw.
    st.fighters[1][0].item = 5;
    const BattleTableEntry* entry = FIGHTSTG_battleTableFunc(st.fighters[1][0].id);
    ASSERT_NE(entry, nullptr);
    // The steal chances are expressed in the table's own item chance, so they follow the table's
    // data. It must lie above 0 for the scaling to show, and below 512 so that twice its value
    // stays under the range of 1024 and still has a draw that fails.
    const int32_t held = entry->itemChance;
    ASSERT_GT(held, 0);
    ASSERT_LT(held, 512);
    struct Case {
        const char* name;
        // Runs after the stats, the technique and the events were cleared, so a case names just
        // the values that differ from 0.
        std::function<void()> set;
        std::function<int32_t()> roll;
        int32_t chance, range;
    } cases[] = {
        {"an ailment's chance stops at 127",
         [&] { tech().effect = 2, tech().effectChance = 200; },
         [] { return FIGHTSTG_rollParalysis(SIDE_PLAYER, 1); }, 127, 128},
        {"the guard halves the wisdom on its own",  // 80 / 8 + 30 - (3 + 4 + 9 / 2) / 8
         [&] {
             // 10 + 30 - 11 / 8 = 39, with 9 / 2 cut to 4. Without the halving the guard would sum
             // to 16, take off 2 and give 38.
             tech().effect = 2, tech().effectChance = 30;
             partner.stats[3] = 80;
             enemy.resist[8] = 3, enemy.resist[4] = 4, enemy.stats[3] = 9;
         },
         [] { return FIGHTSTG_rollParalysis(SIDE_PLAYER, 1); }, 39, 128},
        {"a plain technique takes the weapon's ailment chance",
         [&] { tech().effectChance = 50, partner.statuses[1].chance = 20; },
         [] { return FIGHTSTG_rollParalysis(SIDE_PLAYER, 1); }, 20, 128},
        {"sleep takes the technique's chance even for a plain technique",
         [&] { tech().effectChance = 50, partner.statuses[1].chance = 20; },
         [] { return FIGHTSTG_rollSleep(SIDE_PLAYER, 1); }, 50, 128},
        {"steal at twice the speed is capped",  // held x 200 x 100 / 10000
         [&] { tech().effectChance = 64, partner.stats[4] = 300, enemy.stats[4] = 100; },
         [] { return FIGHTSTG_rollSteal(SIDE_PLAYER, 1); }, 2 * held, 1024},
        {"steal just under the cap",
         [&] { tech().effectChance = 64, partner.stats[4] = 199, enemy.stats[4] = 100; },
         [] { return FIGHTSTG_rollSteal(SIDE_PLAYER, 1); }, held * 199 * 100 / 10000, 1024},
        {"steal from a target of speed 0",
         [&] { tech().effectChance = 64, partner.stats[4] = 5; },
         [] { return FIGHTSTG_rollSteal(SIDE_PLAYER, 1); }, 2 * held, 1024},
        {"the steal bonus adds to the technique's chance",  // (16 + 16) x 100 / 64 = 50
         [&] { tech().effectChance = 16, partner.stealBonus = 16, partner.stats[4] = 100, enemy.stats[4] = 100; },
         [] { return FIGHTSTG_rollSteal(SIDE_PLAYER, 1); }, held * 100 * 50 / 10000, 1024},
        {"confusion below 0 never holds",  // 10 - (100 + 0) / 8
         [&] { st.fighters[0][0].confusion = 10, partner.resist[9] = 100; },
         [] { return FIGHTSTG_testConfusion(SIDE_PLAYER); }, -2, 128},
        {"confusion", [&] { st.fighters[0][0].confusion = 50, partner.resist[9] = 7, partner.resist[3] = 8; },
         [] { return FIGHTSTG_testConfusion(SIDE_PLAYER); }, 49, 128},
        {"a status raise divides the wisdom difference toward zero",  // (0 - 15) / 8 + 10
         [&] { tech().effectChance = 10, partner.stats[3] = 15; },
         [] { return FIGHTSTG_rollStatusRaise(SIDE_ENEMY, 1); }, 9, 128},
        {"a magic hit divides its lead toward zero",  // (0 - 15 / 8) x 100 / 128 + 100
         [&] { tech().accuracy = 100, enemy.stats[3] = 15; },
         [] { return FIGHTSTG_rollMagicHit(SIDE_PLAYER, 1); }, 100, 128},
        {"waking takes a hundredth of the sleep left",  // 64 - 20 / 2 + 10 x 128 / 40 - 250 / 100
         [&] {
             // The terms are 64 - 10 + 32 - 2 = 84. The event sits in entry 3, not at the front,
             // so a roll that looked just at the first entry would miss the last term and give 86.
             st.fighters[0][0].sleep = 20, partner.stats[1] = 40;
             FIGHTSTG_events.events[3] = {EVENT_SLEEP_END, 250, {SIDE_PLAYER, 0}};
         },
         [] { return FIGHTSTG_testWakeUp(SIDE_PLAYER, 10); }, 84, 128},
        {"a plain technique drains by the weapon's chance", [&] { tech().effectChance = 90, partner.statuses[4].chance = 33; },
         [] { return FIGHTSTG_rollDrain(SIDE_PLAYER, 1); }, 33, 128},
        {"a counter", [&] { st.fighters[0][0].maxHp = 100; }, [] { return FIGHTSTG_rollCounter(SIDE_ENEMY, 50); }, 64, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stats, technique and events are wiped between cases, but the fighters' own fields, such
        // as confusion, sleep and maximum HP, carry over. A case whose roll reads one of those
        // must set it itself.
        partner = enemy = BattleStats{};
        tech() = TechData{};
        memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
        c.set();
        expectChance(c.roll, c.chance, c.range);
    }
}

// Puts accessories on partner 0 and follows them into the gauge gain and the technique cost. Both
// look at the partner in party slot 0, which the grid test empties to keep accessories out.
TEST_F(RulesTest, GaugeAndCostFollowTheWornAccessories) {
    // Static, because the item table keeps pointers to these records, and it still holds them when
    // the test function has returned.
    static AccessoryData small{}, big{}, saver{};
    saver.amount = 5;
    // Worn accessories by id (the tables are installed again after each test).
    ITEMS[329 - 1] = {&small, 0, 0, 9, 21};
    ITEMS[330 - 1] = {&big, 0, 0, 9, 21};
    ITEMS[323 - 1] = {&saver, 0, 0, 9, 21};
    GAME.party[0] = 0;
    PartnerStats& ps = pcPartners[0].info;
    BattleFighter& f = FIGHTSTG_battle.state.fighters[0][0];
    f.maxHp = 200;
    // A hit for the whole maximum HP of 200 gains 500. Item 330 raises that to 700, and 329 worn
    // with it multiplies again by 1.2 to 840. Both records have an amount of 0, so the factors
    // come from the ids. At 1000 the gain is capped.
    struct Case {
        int16_t slot4, slot5;
        int32_t damage, gain;
    } gains[] = {
        {0, 0, 200, 500}, {0, 330, 200, 700}, {329, 330, 200, 840}, {0, 0, 400, 1000},
        {0, 0, 32000, 1000},  // q squared past 32 bits is still capped
    };
    for (const Case& c : gains) {
        ps.equip[4] = c.slot4;
        ps.equip[5] = c.slot5;
        EXPECT_EQ(FIGHTSTG_getGaugeGain(c.damage), c.gain) << c.slot4 << " " << c.slot5 << " " << c.damage;
    }
    f.maxHp = 0;
    ps.equip[4] = ps.equip[5] = 0;
    EXPECT_EQ(FIGHTSTG_getGaugeGain(1), 500);  // a zero maximum counts as 1
    ps.equip[4] = 0;
    ps.equip[5] = 323;
    tech().mp = 3;
    // The accessory brings the cost of 3 down to 1, the flagged id pays one more on top of the
    // reduced cost, and the enemy pays the full 3, as the partner's accessories do not count for
    // it.
    EXPECT_EQ(FIGHTSTG_getTechCost(SIDE_PLAYER, 1), 1);
    EXPECT_EQ(FIGHTSTG_getTechCost(SIDE_PLAYER, 1 | 0x4000), 2);
    EXPECT_EQ(FIGHTSTG_getTechCost(SIDE_ENEMY, 1), 3);
}

// Each accessory effect held by a range of ids works for the first and the
// last id of its range and for neither id beside it, in either accessory slot.
TEST_F(RulesTest, AccessoryEffectsHoldFromTheFirstToTheLastIdOfTheirRange) {
    static AccessoryData worn{};
    // Effects that pass the amount on report this 9; the element effects ignore it and report the
    // number of the element.
    worn.amount = 9;
    GAME.party[0] = 0;
    PartnerStats& ps = pcPartners[0].info;
    struct Range {
        const char* effect;
        int16_t first, last;
        uint8_t (*read)(const BattleStats&);
        // The two element rows check the numbering as well: their ranges start 18 ids apart, six
        // steps of three ids, and their elements 2 and 8 are six apart.
        uint8_t expect;  // what the effect gives with an amount of 9
    } ranges[] = {
        {"damage cut", 325, 326, [](const BattleStats& b) { return b.damageCut; }, 9},
        {"steal bonus", 327, 328, [](const BattleStats& b) { return b.stealBonus; }, 9},
        {"accuracy", 331, 332, [](const BattleStats& b) { return b.accuracy; }, 9},
        {"evasion", 333, 334, [](const BattleStats& b) { return b.evasion; }, 9},
        {"run-away bonus", 335, 336, [](const BattleStats& b) { return b.runAwayBonus; }, 9},
        {"fire element", 339, 341, [](const BattleStats& b) { return b.element; }, 2},
        {"last element", 357, 359, [](const BattleStats& b) { return b.element; }, 8},
    };
    for (const Range& r : ranges) {
        for (int slot = 4; slot <= 5; slot++) {
            // The casts are needed to compile: r.first - 1 is an int, and a braced list in a
            // range-for must hold a single type.
            for (int16_t id : {(int16_t)(r.first - 1), r.first, r.last, (int16_t)(r.last + 1)}) {
                SCOPED_TRACE(std::string(r.effect) + ", id " + std::to_string(id) + " in slot " + std::to_string(slot));
                // Each id gets the same test record for the moment, so a difference between ids
                // comes from the id and not from the item's data.
                const ItemInfo saved = ITEMS[id - 1];
                ITEMS[id - 1] = {&worn, 0, 0, 9, 21};
                ps.equip[4] = ps.equip[5] = 0;
                ps.equip[slot] = id;
                // Calls the real function by name, since the pointer in the function table leads
                // to givenStats here. The result is copied out, so the checks do not depend on the
                // memory it points to.
                const BattleStats got = *FIGHTSTG_computeStats(SIDE_PLAYER, 0, 0);
                ITEMS[id - 1] = saved;
                const bool inside = id >= r.first && id <= r.last;
                if (inside) {
                    EXPECT_EQ(r.read(got), r.expect);
                } else if (r.expect == 9) {
                    // An id beside the range may carry another effect: 327 is just past the damage
                    // cut and gives the steal bonus, yet its damage cut must be 0.
                    EXPECT_EQ(r.read(got), 0) << "the id beside the range has no such effect";
                } else {
                    // Beside an element range lies another element or none.
                    EXPECT_NE(r.read(got), r.expect);
                }
            }
        }
    }
    ps.equip[4] = ps.equip[5] = 0;
}

TEST_F(RulesTest, ALaterEnemyInSlotZeroStillHitsWithTheFirstEnemysStrength) {
    // Kept on purpose: the copied enemy takes slot 0, and the encounter's
    // strength scale is read by that slot.
    tech() = TechData{};
    tech().power = 16;
    tech().icon = 2;
    statsOf[1].stats[0] = 10;  // the enemy's strength
    statsOf[0].stats[1] = 10;  // the partner's defense
    // The two entries differ so that the damage shows which one was read: slot 0 has 32, and the
    // entry the copied enemy came from has 64.
    BATTLE_SETUP.enemies[0].strength = 32;
    BATTLE_SETUP.enemies[2].strength = 64;
    FIGHTSTG_battle.state.fighters[1][0] = FIGHTSTG_battle.state.fighters[1][2];
    // Set after the copy, which would otherwise overwrite it with the id from slot 2.
    FIGHTSTG_battle.state.fighters[1][0].id = 62;
    FIGHTSTG_battle.state.active[1] = 0;
    ScriptedRandom random({127});  // no critical
    EXPECT_EQ(FIGHTSTG_computeDamage(SIDE_ENEMY, 1), 32);
}

}  // namespace

