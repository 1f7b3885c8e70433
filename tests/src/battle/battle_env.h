// A battle's surroundings for the battle tests: synthetic content and
// party, the synthetic enemy table and fighters file served as disc files,
// and battle records back at their start-of-battle values.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "battle/battle_mode/battle.h"
#include "engine/file.h"
#include "fixtures/battle/battle_fixture.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/sound/sound_fixtures.h"
#include "shared/battle_records.h"
#include "src/engine/game/content_fixture.h"
#include "qzk_test_paths.h"

namespace qzktest {

inline void resetBattleRecords() {
    memset(&FIGHTSTG_battle.state, 0, sizeof FIGHTSTG_battle.state);
    FIGHTSTG_battle.frames = 0;
    FIGHTSTG_battle.speed = {0, 0};
    memset(FIGHTSTG_events.events, 0, sizeof FIGHTSTG_events.events);
    FIGHTSTG_events.curType = FIGHTSTG_events.curIndex = FIGHTSTG_events.findType = 0;
    FIGHTSTG_events.found = -1;
    FIGHTSTG_events.funcs.result = FIGHTSTG_events.funcs.statusStrength = 0;
    FIGHTSTG_newEvent = {};
    FighterCache& c = FIGHTSTG_fighterCache;
    c.id = c.isEnemy = c.index = c.kind = 0;
    c.partnerInfo = nullptr;
    c.enemyInfo = nullptr;
    BattleSetup keep = BATTLE_SETUP;
    memset(&BATTLE_SETUP, 0, sizeof BATTLE_SETUP);
    BATTLE_SETUP.clearGauges = keep.clearGauges;
    memset(&BATTLE_RESULT, 0, sizeof BATTLE_RESULT);
}

class BattleEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        content = &installSyntheticGame();
        served = serveFilesBegin();
        table = battleFile(QZK_SOURCE_DIR, "table463.bin");
        fighters = battleFile(QZK_SOURCE_DIR, "fighters460.bin");
        ASSERT_FALSE(table.empty());
        ASSERT_FALSE(fighters.empty());
        served->files[BATTLE_TABLE_FILE] = table;
        served->files[FIGHTERS_FILE] = fighters;
        resetBattleRecords();
        // A battle's start-up waits for its music's bank: a load another
        // test left under way would hold it there.
        fxSoundBanksEmpty();
    }
    void TearDown() override {
        serveFilesEnd();
        resetBattleRecords();
        installSyntheticGame();
    }

    // Party member `m` is disc partner `p` with these stats (level, HP, max
    // HP and the five battle stats strength, defense, spirit, wisdom, speed).
    void partner(int32_t m, int32_t p, int16_t level, int16_t hp, int16_t maxHp, std::initializer_list<int16_t> battle) {
        GAME.party[m] = p;
        PartnerStats& s = pcPartners[p].info;
        s.stats[0] = level;
        s.stats[2] = hp;
        s.stats[3] = maxHp;
        int k = 6;
        for (int16_t v : battle) s.stats[k++] = v;
    }

    // Enemy slot `e` of the encounter, and its fighter.
    void enemy(int32_t e, int32_t id, int16_t level, int16_t hp, int16_t strength) {
        BATTLE_SETUP.enemies[e] = {id, level, hp, 0, strength};
        BattleFighter& f = FIGHTSTG_battle.state.fighters[1][e];
        f.id = (int16_t)id;
        f.hp = f.maxHp = hp;
    }

    SyntheticContent* content = nullptr;
    ::ServedFiles* served = nullptr;
    std::vector<uint8_t> table, fighters;
};

}  // namespace qzktest
