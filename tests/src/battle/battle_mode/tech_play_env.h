// Technique play under test: one partner and one enemy in slot 0, stats the
// test gives, every roll answered from the test's queues, damage and heals
// the test fixes, and every message page confirmed as soon as it waits and
// read back as its lines' texts (see `pages`).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle_mode/action.h"
#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/rules.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "pc/ext_tables.h"
#include "shared/battle_records.h"
#include "src/battle/battle_env.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/message_reader.h"

namespace qzktest {

// Each value indexes the answers, fallback and calls arrays of PlayRules, and ROLLS, kept last,
// sizes them. A new roll goes before ROLLS and needs a function in SetUp that answers it.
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

// SetUp value-initialises this before each test, so queues start empty and numbers start at 0.
// Side 0 of `stats` is the partner's, side 1 the enemy's.
struct PlayRules {
    BattleStats stats[2];
    std::deque<int32_t> answers[ROLLS];
    // Given once the queue of that roll is empty; SetUp makes it 1 for R_HIT and leaves 0 for the
    // others.
    int32_t fallback[ROLLS];
    // Counts every answer to the roll, whether it came from the queue or the fallback.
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

// Takes the oldest queued answer, then falls back without running out. With {0, 1} queued and a
// fallback of 1, three calls give 0, 1, 1 and leave the count at 3.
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
    // A nonzero `which` fills stats[0] and zero fills stats[1]. The result points into that shared
    // record, so the next call with the same kind of `which` overwrites it, whichever side it asks
    // for.
    BattleStats* out = &FIGHTSTG_battleFuncs.stats[which ? 0 : 1];
    *out = playRules().stats[side ? 1 : 0];
    // A slot outside the range gets the plain stats without boosts. The full copy above runs
    // first, so boosts are added to fresh numbers and don't pile up over repeated calls.
    if (slot >= 0 && slot < BATTLE_SLOTS) {
        const BattleFighter& f = FIGHTSTG_battle.state.fighters[side ? 1 : 0][slot];
        for (int32_t k = 0; k < 3; k++) out->stats[FIGHTSTG_boostStats[k]] += f.boosts[k];
    }
    return out;
}

// The roll is a template argument because the table's functions aren't told which roll they make:
// each K yields its own plain function that ignores side and technique.
template <int K>
int32_t playRoll(uint8_t, int32_t) {
    return answer(K);
}
// The poison roll answers with the strength: the technique's or the weapon's.
inline int32_t playPoison(uint8_t side, int32_t tech) {
    // A failed roll returns before the technique row is read. On success a row with effect 2 or
    // above gives its own effectPower; otherwise the strength is the first status power in the
    // side's stats, and fetching it refills the shared stats[0].
    if (!answer(R_POISON)) return 0;
    const TechData* row = pcTechRef(tech - 1);
    return row->effect >= 2 ? row->effectPower : playStats(side, 1, 0)->statuses[0].power;
}
inline int32_t playDamage(uint8_t, int32_t tech) {
    // Looked up with find, since operator[] would insert a 0 for an unlisted technique and hide
    // `anyDamage` from later calls.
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
        // Copied after the base SetUp and before the changes below, so TearDown can undo what a
        // test does to the content.
        savedContent = std::make_unique<SyntheticContent>(*content);
        savedFuncs = FIGHTSTG_battleFuncs;
        PlayRules& r = playRules();
        r = PlayRules{};
        // Attacks land unless a test queues a miss, while the other rolls fail by default, so a
        // side effect appears only where a test asks for it.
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
        // Party place 0 holds partner 0, whose name is set next; fighterName follows the same path
        // to predict the pages.
        GAME.party[0] = 0;
        snprintf(pcPartners[0].info.name, sizeof pcPartners[0].info.name, "Ava");
        serveMenuFiles(served);
        // Names for every technique and item the tests use.
        served->files[TEXT_TECH_NAMES + LANGUAGE] = namingTextFile(TEXT_TECH_NAMES, 500);
        // Like the technique names, these entries spell out their own file and number, which lets
        // pages() predict a text without a table of real names. Both are set after serveMenuFiles
        // so that they are the ones served.
        served->files[TEXT_ITEM_NAMES + LANGUAGE] = namingTextFile(TEXT_ITEM_NAMES, 500);
        savedPressed = PAD.getPressed;
        PAD.getPressed = confirmAlways;
        // Clears only the fields placed before `start`; that member and those after it keep their
        // values, so moving a field across it changes what is reset.
        memset(&FIGHTSTG_action, 0, offsetof(BattleAction, start));
    }
    void TearDown() override {
        PAD.getPressed = savedPressed;
        // Tasks left by the test are dropped before the real battle functions return.
        TASK_REGISTRY.funcs.clear();
        FIGHTSTG_battleFuncs = savedFuncs;
        *content = *savedContent;
        BattleEnv::TearDown();
    }

  public:
    // Techniques are numbered from 1 and the table from 0, so technique 1 is row 0.
    TechData& row(int32_t tech) { return *pcTechRef(tech - 1); }
    BattleFighter& partner() { return FIGHTSTG_battle.state.fighters[0][0]; }
    BattleFighter& foe() { return FIGHTSTG_battle.state.fighters[1][0]; }
    BattleAction& action() { return FIGHTSTG_action; }
    void hits(std::initializer_list<int32_t> v) { playRules().answers[R_HIT] = std::deque<int32_t>(v); }
    // Replaces what was still queued for the roll instead of adding to it.
    void rolls(Roll k, std::initializer_list<int32_t> v) { playRules().answers[k] = std::deque<int32_t>(v); }

    // Runs a task until it has gone, the clock one unit a frame; the frames it
    // took (the limit when it stayed). Each page its boxes hold up is noted as
    // "page <lines>", and each battle script it started (the fixture fighters
    // have none, so each logs its end) as "script".
    int32_t runToEnd(Task* t, int32_t limit = 2000) {
        // A task that goes on its first run gives 1, and a null task gives 0. A task that goes
        // exactly on the last allowed frame also gives `limit`, so the count alone can't tell it
        // from one that stayed.
        int32_t frames = 0;
        MessageReader reader;
        for (; t && frames < limit; frames++) {
            GFX.time++;
            // The log line on stderr is how a started script is detected. GoogleTest allows one
            // stderr capture at a time, so a test can't hold its own around this call, and other
            // stderr output of the frame is swallowed.
            testing::internal::CaptureStderr();
            t = TASK_REGISTRY.funcs.run(t);
            const std::string out = testing::internal::GetCapturedStderr();
            for (size_t at = out.find("has no script"); at != std::string::npos; at = out.find("has no script", at + 1))
                notes.push_back("script");
            // The task is gone once run returns null, so its boxes are read only while it lives.
            if (t) reader.watch(t);
            for (size_t k = 0; k < reader.pages.size(); k++) notes.push_back("page " + reader.pages[k]);
            // Emptied each frame; otherwise pages already noted would be noted again on the next
            // one.
            reader.pages.clear();
        }
        // A task still alive at the limit is removed so that it can't run on into a later call.
        if (t) TASK_REGISTRY.funcs.kill(t);
        return frames;
    }
    // The message pages shown, in turn.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        const std::string prefix = "page ";
        for (const std::string& n : notes)
            if (n.rfind(prefix, 0) == 0) out.push_back(n.substr(prefix.size()));
        return out;
    }
    // The pages the box shows for messages written "type d0 d1 d2", with the
    // served texts that name themselves ("127:22") and the fighters' names: the
    // partner's own, an enemy's creature name. Types 10 and 20 bring their
    // follow-up page.
    std::vector<std::string> pages(const std::vector<std::string>& messages) const {
        // Names, active slots and the fallen are read from the battle state as it is when this is
        // called, not when the message was shown. After a switch or a knock-out the expected text
        // changes with it.
        std::vector<std::string> out;
        for (const std::string& m : messages) {
            // Numbers left out of the message stay 0, so "6" reads as type 6 for side 0.
            int32_t type = 0, d[3] = {};
            sscanf(m.c_str(), "%d %d %d %d", &type, &d[0], &d[1], &d[2]);
            const auto battle = [](int32_t n) { return entry(TEXT_BATTLE, n); };
            const auto named = [this](int32_t side, int32_t slot) {
                return battleLine(22) + "[" + fighterName(side, slot) + "]";
            };
            const auto speaker = [&](int32_t side) { return named(side, FIGHTSTG_battle.state.active[side ? 1 : 0]); };
            const std::string n1 = std::to_string(d[1]);
            switch (type) {
                case 1: out.push_back(battle(d[0])); break;
                case 2: out.push_back(speaker(d[1]) + " / " + battle(d[0])); break;
                case 3:
                case 5:
                    out.push_back(speaker(d[0]) + " / " + battle(type == 3 ? 9 : 10) + "[" + entry(TEXT_TECH_NAMES, d[1]) +
                                  "]");
                    break;
                case 4:
                case 20:
                    out.push_back(speaker(d[0]) + " / " + battle(11) + "[" + n1 + "]");
                    if (type == 20) out.push_back(speaker(d[0] == 0 ? SIDE_ENEMY : SIDE_PLAYER) + " / " + battle(34) + "[" + n1 + "]");
                    break;
                case 6: out.push_back(speaker(d[0]) + " / " + battle(37)); break;
                // Names the fighter in slot d2 of side d1, which need not be the active one.
                case 7: out.push_back(named(d[1], d[2]) + " / " + battle(d[0])); break;
                case 8: out.push_back(speaker(d[0]) + " / " + battle(34) + "[" + n1 + "]"); break;
                case 9: {  // the list message: here the fallen (filter 5) of side d0
                    std::string names;
                    int32_t found = 0;
                    for (int32_t slot = 0; slot < BATTLE_SLOTS; slot++) {
                        const BattleFighter& f = FIGHTSTG_battle.state.fighters[d[0] ? 1 : 0][slot];
                        // An id of 0 is an empty slot, which would otherwise pass for a fallen
                        // fighter with its 0 hp.
                        if (f.id == 0 || f.hp != 0) continue;
                        // Counted before the name is looked up, so a fighter without a name still
                        // raises the number that picks the heading.
                        found++;
                        const std::string name = fighterName(d[0], slot);
                        if (!name.empty()) names += "[" + name + "]";
                    }
                    out.push_back(found ? battle(21 + found) + names + " / " + battle(45) : battle(47));
                    break;
                }
                case 14:
                    out.push_back(speaker(d[0]) + " / " + battle(9) + "[" + entry(TEXT_ITEM_NAMES, d[1]) + "]");
                    break;
                // Shows both factors and their product, so "16 0 12 3" ends in [12][3][36]. The
                // product is taken in 64 bits, as two large 32-bit factors could overflow.
                case 16:
                    out.push_back(speaker(d[0]) + " / " + battle(35) + "[" + n1 + "][" + std::to_string(d[2]) + "][" +
                                  std::to_string((int64_t)d[1] * d[2]) + "]");
                    break;
                case 17: out.push_back(battle(38) + " / " + battle(9) + "[" + entry(TEXT_ITEM_NAMES, d[0]) + "]"); break;
                case 18: out.push_back(speaker(d[0]) + " / " + battle(d[2] ? 143 : 34) + "[" + n1 + "]"); break;
                case 19: out.push_back(speaker(d[0]) + " / " + battle(73 + d[1])); break;
                default: out.push_back("type " + m); break;
            }
        }
        return out;
    }
    std::string battleLine(int32_t n) const { return entry(TEXT_BATTLE, n); }
    // The partner's side goes through the party place, where a negative entry means nobody; the
    // enemy's goes from creature id to name text. Either gives an empty string when there is no
    // one to name.
    std::string fighterName(int32_t side, int32_t slot) const {
        if (!side) return GAME.party[slot] >= 0 ? pcPartners[GAME.party[slot]].info.name : "";
        const BattleTableEntry* e = FIGHTSTG_battleTableFunc(FIGHTSTG_battle.state.fighters[1][slot].id);
        return e ? entry(TEXT_CREATURE_NAMES, e->nameId) : "";
    }
    // Compares whole notes, so a page must be asked for with its "page " prefix.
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

    // Pages and scripts in the order they were seen. Successive runToEnd calls add to the same
    // list, and GoogleTest's new fixture object for each test starts it empty.
    std::vector<std::string> notes;
    std::unique_ptr<SyntheticContent> savedContent;
    BattleFuncs savedFuncs{};
    uint16_t (*savedPressed)(int32_t) = nullptr;
};

}  // namespace qzktest
