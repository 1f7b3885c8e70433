/*
 * Starts techniques through WFIGHTMN_startTech and reads the script task it makes: which script,
 * effect, sound and stage it plays and how each hit ends. The inputs are row 49 of the technique
 * table, stats served by givenStats and the global FIGHTSTG_action. They are shared, so SetUp
 * saves or clears them and a test resets what its next step must not see.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "battle/battle_mode/battle_script.h"
#include "battle/battle_mode/rules.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/task.h"
#include "pc/ext_tables.h"
#include "src/battle/battle_env.h"

namespace {

using qzktest::BattleEnv;

BattleStats statsOf[2];
// Replaces the stats computation. The result is copied into one of two shared buffers picked by
// `which`, so two calls with different `which` can be held together, while a repeated one
// overwrites the first.
BattleStats* givenStats(uint8_t side, int32_t which, int32_t) {
    BattleStats* out = &FIGHTSTG_battleFuncs.stats[which ? 0 : 1];
    *out = statsOf[side ? 1 : 0];
    return out;
}

class TechniqueStartTest : public BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        saved = FIGHTSTG_battleFuncs.computeStats;
        // Technique 50 is row 49, as ids count from 1.
        savedRow = *pcTechRef(49);
        FIGHTSTG_battleFuncs.computeStats = givenStats;
        statsOf[0] = statsOf[1] = BattleStats{};
        // Clears only the part of the action before its `start` member and leaves the rest as it
        // is.
        memset(&FIGHTSTG_action, 0, offsetof(BattleAction, start));
        BattleState& s = FIGHTSTG_battle.state;
        s.fighters[0][0] = {};
        s.fighters[0][0].id = 100;
        s.fighters[0][0].hp = s.fighters[0][0].maxHp = 100;
        // Both fighters have 100 HP, which decides in HitResults when a target falls.
        s.fighters[1][0] = s.fighters[0][0];
        s.fighters[1][0].id = 60;
    }
    void TearDown() override {
        FIGHTSTG_battleFuncs.computeStats = saved;
        *pcTechRef(49) = savedRow;
        BattleEnv::TearDown();
    }
    // Technique 50 played by `side`; the script task is ended again.
    BattleScript start(uint8_t side, int32_t tech = 50) {
        Task* t = WFIGHTMN_startTech(side, tech);
        EXPECT_NE(t, nullptr);
        // Copied out because the kill on the next line ends the task that holds the script.
        BattleScript copy = *reinterpret_cast<BattleScript*>(t);
        TASK_REGISTRY.funcs.kill(t);
        return copy;
    }
    BattleStats* (*saved)(uint8_t, int32_t, int32_t) = nullptr;
    TechData savedRow{};
};

TEST_F(TechniqueStartTest, ScriptLookAndStage) {
    TechData& row = *pcTechRef(49);
    row = TechData{};
    row.icon = 2;
    row.script = 7;
    row.scriptEffect = 11;
    row.scriptSound = 12;
    row.scriptStage = 40;
    // Enemy actor: the row's script; the stage only with an element or a matching family.
    BattleScript s = start(SIDE_ENEMY);
    EXPECT_EQ(s.enemy, 16);
    EXPECT_EQ(s.index, 7);
    EXPECT_EQ(s.effect, 11);
    // -1 means no stage. The weapon families and the target's family are all 0 here, so two zeros
    // don't count as a match.
    EXPECT_EQ(s.stage, -1);
    row.element = 3;
    EXPECT_EQ(start(SIDE_ENEMY).stage, 40);

    // Partner with an element of its own: the element stage, raised above power 63.
    row.element = 0;
    statsOf[0].element = 2;
    statsOf[0].elementPower = 63;
    EXPECT_EQ(start(SIDE_PLAYER).stage, 33);
    statsOf[0].elementPower = 64;
    EXPECT_EQ(start(SIDE_PLAYER).stage, 34);
    statsOf[0].element = 12;  // no such element: no stage
    EXPECT_EQ(start(SIDE_PLAYER).stage, -1);
    statsOf[0].element = 0;
    // Family 10 on the actor's weapon matches the target's family 10 and picks stage 54, not the
    // row's 40.
    statsOf[0].weaponFamilies[1] = 10;
    statsOf[1].family = 10;
    EXPECT_EQ(start(SIDE_PLAYER).stage, 54);

    // Script 5: the first action effect picks the look, else a weapon family, else script 5.
    row.script = 5;
    // The family from the step before would pick a look of its own, so it is cleared to reach
    // plain script 5.
    statsOf[0].weaponFamilies[1] = 0;
    s = start(SIDE_PLAYER);
    EXPECT_EQ(s.index, 5);
    EXPECT_EQ(s.effect, 11);
    FIGHTSTG_action.effects[3] = 1;
    s = start(SIDE_PLAYER);
    EXPECT_EQ(s.index, 6);
    EXPECT_EQ(s.effect, 20);
    EXPECT_EQ(s.sound, 26);
    // Cleared first, since an action effect is preferred to anything the stats offer.
    FIGHTSTG_action.effects[3] = 0;
    statsOf[0].tripleHit = 1;
    EXPECT_EQ(start(SIDE_PLAYER).index, 8);
}

// Slot 3 of the results holds how the technique ends: 1 stands, 2 falls, 3 missed. A miss before
// the last hit goes in its own slot, as in {0, 3, 0, 1}. Damage counts per landed hit: 2 x 50
// reaches the 100 HP, so the target falls and the third hit, though not landed, isn't shown as a
// miss.
TEST_F(TechniqueStartTest, HitResults) {
    TechData& row = *pcTechRef(49);
    row = TechData{};
    row.icon = 2;
    BattleAction& a = FIGHTSTG_action;
    struct Case {
        const char* name;
        uint8_t hit0, hit1, hit2;
        int16_t landed, count;
        int32_t damage;
        uint8_t multi;
        int32_t want[4];
    } cases[] = {
        {"hit, stands", 1, 0, 0, 1, 1, 30, 0, {0, 0, 0, 1}},
        {"hit, falls", 1, 0, 0, 1, 1, 100, 0, {0, 0, 0, 2}},
        {"missed", 0, 0, 0, 0, 1, 30, 0, {0, 0, 0, 3}},
        {"three hits, the last missed", 1, 1, 0, 2, 3, 10, 1, {0, 0, 0, 3}},
        {"three hits, a miss between", 1, 0, 1, 2, 3, 10, 1, {0, 3, 0, 1}},
        {"three hits, falls at the second", 1, 1, 0, 2, 3, 50, 1, {0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.hits[0] = c.hit0;
        a.hits[1] = c.hit1;
        a.hits[2] = c.hit2;
        a.hitsLanded = c.landed;
        a.hitCount = c.count;
        a.damage = c.damage;
        a.effects[9] = c.multi;
        const BattleScript s = start(SIDE_PLAYER);
        for (int k = 0; k < 4; k++) EXPECT_EQ(s.hits[k], c.want[k]) << k;
    }
    a.effects[9] = 0;
    // Technique 437 always shows a standing target.
    a.hits[0] = 0;
    EXPECT_EQ(start(SIDE_PLAYER, 437).hits[3], 1);
}

}  // namespace
