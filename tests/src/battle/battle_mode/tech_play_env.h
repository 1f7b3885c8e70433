// Technique play under test: one partner and one enemy in slot 0, stats the
// test gives, every roll answered from the test's queues, damage and heals
// the test fixes, and the message-box calls read back as "type d0 d1 d2".
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_mode/action.h"
#include "battle/battle_mode/rules.h"
#include "engine/game_state.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"
#include "src/battle/battle_env.h"
#include "stand_ins/stand_in_calls.h"

namespace qzktest {

enum Roll {
    R_HIT,
    R_POISON,
    R_PARALYSIS,
    R_CONFUSION,
    R_SLEEP,
    R_KNOCK_OUT,
    R_STEAL,
    R_DRAIN,
    R_DEVASKVOLVE,
    R_STATUS_RAISE,
    R_NO_SWITCH,
    R_NO_VASKVOLVE,
    R_COUNTER,
    R_WAKE_UP,
    R_PARALYSED,
    ROLLS,
};

struct PlayRules {
    BattleStats stats[2];
    std::deque<int32_t> answers[ROLLS];
    int32_t fallback[ROLLS];
    int32_t calls[ROLLS];
    std::map<int32_t, int32_t> damage;  // by technique; others give `anyDamage`
    int32_t anyDamage;
    int32_t heal;
    int32_t counterDamage;
};

inline PlayRules& playRules() {
    static PlayRules r;
    return r;
}

inline int32_t answer(int32_t k) {
    PlayRules& r = playRules();
    r.calls[k]++;
    if (r.answers[k].empty()) return r.fallback[k];
    const int32_t v = r.answers[k].front();
    r.answers[k].pop_front();
    return v;
}

// The given stats with the fighter's boosts on strength, defense and speed.
inline BattleStats* playStats(uint8_t side, int32_t which, int32_t slot) {
    BattleStats* out = &FIGHTSTG_battleFuncs.stats[which ? 0 : 1];
    *out = playRules().stats[side ? 1 : 0];
    if (slot >= 0 && slot < BATTLE_SLOTS) {
        const BattleFighter& f = FIGHTSTG_battle.state.fighters[side ? 1 : 0][slot];
        for (int32_t k = 0; k < 3; k++) out->stats[FIGHTSTG_boostStats[k]] += f.boosts[k];
    }
    return out;
}

template <int K>
int32_t playRoll(uint8_t, int32_t) {
    return answer(K);
}
// The poison roll answers with the strength: the technique's or the weapon's.
inline int32_t playPoison(uint8_t side, int32_t tech) {
    if (!answer(R_POISON)) return 0;
    const TechData* row = pcTechRef(tech - 1);
    return row->effect >= 2 ? row->effectPower : playStats(side, 1, 0)->statuses[0].power;
}
inline int32_t playDamage(uint8_t, int32_t tech) {
    auto it = playRules().damage.find(tech);
    return it != playRules().damage.end() ? it->second : playRules().anyDamage;
}
inline int32_t playHeal(uint8_t, int32_t) { return playRules().heal; }
inline int32_t playCounterDamage(uint8_t, int32_t, int32_t) { return playRules().counterDamage; }
inline int32_t playWakeUp(uint8_t, int32_t) { return answer(R_WAKE_UP); }
inline int32_t playParalysed(uint8_t) { return answer(R_PARALYSED); }
inline int32_t playCounter(uint8_t, int32_t) { return answer(R_COUNTER); }

class TechPlayEnv : public BattleEnv {
  protected:
    void SetUp() override {
        BattleEnv::SetUp();
        savedContent = std::make_unique<SyntheticContent>(*content);
        savedFuncs = FIGHTSTG_battleFuncs;
        PlayRules& r = playRules();
        r = PlayRules{};
        r.fallback[R_HIT] = 1;
        BattleFuncs& f = FIGHTSTG_battleFuncs;
        f.computeStats = playStats;
        f.computeDamage = f.computeMagicDamage = playDamage;
        f.computeCounterDamage = playCounterDamage;
        f.computeHeal = playHeal;
        f.rollHit = f.rollMagicHit = playRoll<R_HIT>;
        f.rollPoison = playPoison;
        f.rollParalysis = playRoll<R_PARALYSIS>;
        f.rollConfusion = playRoll<R_CONFUSION>;
        f.rollSleep = playRoll<R_SLEEP>;
        f.rollKnockOut = playRoll<R_KNOCK_OUT>;
        f.rollSteal = playRoll<R_STEAL>;
        f.rollDrain = playRoll<R_DRAIN>;
        f.rollDevaskvolve = playRoll<R_DEVASKVOLVE>;
        f.rollStatusRaise = playRoll<R_STATUS_RAISE>;
        f.rollNoSwitch = playRoll<R_NO_SWITCH>;
        f.rollNoVaskvolve = playRoll<R_NO_VASKVOLVE>;
        f.rollCounter = playCounter;
        f.testWakeUp = playWakeUp;
        f.testParalysis = playParalysed;
        BattleState& s = FIGHTSTG_battle.state;
        BattleFighter& p = s.fighters[0][0];
        p.id = 100;
        p.hp = p.maxHp = 500;
        p.mp = p.maxMp = 200;
        BattleFighter& e = s.fighters[1][0];
        e.id = 60;
        e.hp = e.maxHp = 5000;
        e.mp = e.maxMp = 100;
        GAME.party[0] = 0;
        memset(&FIGHTSTG_action, 0, offsetof(BattleAction, start));
        standInRecord([](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
                      &notes);
    }
    void TearDown() override {
        standInRecord(nullptr, nullptr);
        TASK_REGISTRY.funcs.clear();
        FIGHTSTG_battleFuncs = savedFuncs;
        *content = *savedContent;
        BattleEnv::TearDown();
    }

  public:
    TechData& row(int32_t tech) { return *pcTechRef(tech - 1); }
    BattleFighter& partner() { return FIGHTSTG_battle.state.fighters[0][0]; }
    BattleFighter& foe() { return FIGHTSTG_battle.state.fighters[1][0]; }
    BattleAction& action() { return FIGHTSTG_action; }
    void hits(std::initializer_list<int32_t> v) { playRules().answers[R_HIT] = std::deque<int32_t>(v); }
    void rolls(Roll k, std::initializer_list<int32_t> v) { playRules().answers[k] = std::deque<int32_t>(v); }

    // Runs a task until it has gone; the frames it took (the limit when it stayed).
    int32_t runToEnd(Task* t, int32_t limit = 100) {
        int32_t frames = 0;
        for (; t && frames < limit; frames++) t = TASK_REGISTRY.funcs.run(t);
        if (t) TASK_REGISTRY.funcs.kill(t);
        return frames;
    }
    // The messages shown, "type d0 d1 d2" each.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        const std::string prefix = "FIGHTSTG_showMessage ";
        for (const std::string& n : notes)
            if (n.rfind(prefix, 0) == 0) out.push_back(n.substr(prefix.size()));
        return out;
    }
    int32_t noted(const std::string& line) const {
        int32_t n = 0;
        for (const std::string& s : notes) n += s == line;
        return n;
    }
    int32_t queued(int32_t type) const {
        int32_t n = 0;
        for (const QueuedEvent& e : FIGHTSTG_events.events) n += e.type == type;
        return n;
    }

    std::vector<std::string> notes;
    std::unique_ptr<SyntheticContent> savedContent;
    BattleFuncs savedFuncs{};
};

}  // namespace qzktest
