// The partner growth rules against an independent transcription, and the
// cases of their edge lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "battle/report.h"
#include "engine/game_state.h"
#include "engine/random.h"
#include "fixtures/battle/battle_fixture.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "qzk_test_paths.h"
#include "src/engine/game/content_fixture.h"

namespace {

// The test's own draws, each kept so the model can replay them.
std::vector<int32_t> gDraws;
// The state runs on from test to test: SetUp clears the logged draws but not this, so the values a
// test sees depend on what drew before it.
uint32_t gSeed = 1;
// Bits 16 to 27 of the state give a value from 0 to 4095; from seed 1 the first is 454. Each value
// is logged before it is returned, so gDraws keeps the order in which the rules drew.
int32_t scriptedNext() {
    gSeed = gSeed * 1103515245u + 12345u;
    const int32_t v = (int32_t)((gSeed >> 16) & 4095);
    gDraws.push_back(v);
    return v;
}

// A second generator for the case inputs, kept apart from scriptedNext so that building a case
// adds nothing to gDraws. n must be above 0, and the result lies between 0 and n - 1. The low
// eight bits are dropped because in a generator of this kind they repeat after few steps.
struct Gen {
    uint32_t s;
    int32_t next(int32_t n) {
        s = s * 2654435761u + 97u;
        return (int32_t)((s >> 8) % (uint32_t)n);
    }
};

std::string list(const int16_t* v, int n) {
    std::string out = "[";
    for (int i = 0; i < n; i++) out += (i ? "," : "") + std::to_string(v[i]);
    return out + "]";
}
// With n of 0 this gives "[]" and never reads v, which a case without draws relies on: data() of
// an empty vector may be null.
template <typename T>
std::string listOf(const T* v, int n) {
    std::string out = "[";
    for (int i = 0; i < n; i++) out += (i ? "," : "") + std::to_string((int)v[i]);
    return out + "]";
}

class GrowthTest : public ::testing::Test {
  protected:
    // Partner 0 is tied to row 0, the row the random cases fill with growth values. The previous
    // generator is saved first so that TearDown can put it back.
    void SetUp() override {
        qzktest::installSyntheticGame();
        saved = RANDOM.next;
        RANDOM.next = scriptedNext;
        gDraws.clear();
        pcPartnerRows[0] = 0;
    }
    // Tables installed by a test would otherwise stay in place for the next one, so they are
    // cleared along with the generator and the game data.
    void TearDown() override {
        RANDOM.next = saved;
        STFGTREP_clearTables();
        qzktest::installSyntheticGame();
    }
    // A reference into the live record: tests set inputs through it and read results from it after
    // a call, without fetching it again.
    PartnerStats& stats() { return pcPartners[0].info; }
    VaskrelData& row(int r) { return *pcVaskrelRef(r); }
    int32_t (*saved)() = nullptr;
};

// Each of the 5000 cases calls one rule and writes one JSON line with its inputs, the random draws
// it used and its result. The Python model then works out every line again and reports the
// differences. The fixed Gen seed gives the same inputs on each run, but adding, removing or
// moving a g.next call changes all that follow it.
TEST_F(GrowthTest, MatchesTheTranscriptionOnRandomCases) {
    // The process id keeps test processes running at the same time from writing to one file.
    const std::string path = "/tmp/qzk_growth_" + std::to_string(getpid()) + ".jsonl";
    FILE* out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    Gen g{12345};
    // Eight lists of 44 records. The form cases rewrite only the first 44; the others keep the
    // filler form set below.
    static PcEvolution lists[8 * 44];
    for (PcEvolution& ev : lists) ev.vaskrel = 6;  // the form every case owns: never learned
    for (int c = 0; c < 5000; c++) {
        // A fresh game for each case, so that forms, slots and stats left by the one before can't
        // change a result the model knows nothing about.
        qzktest::installSyntheticGame();
        pcPartnerRows[0] = 0;
        PartnerStats& s = stats();
        VaskrelData& base = row(0);
        base.expRate = (uint8_t)g.next(40);
        base.hpGrowth = (uint8_t)g.next(30);
        base.mpGrowth = (uint8_t)g.next(30);
        for (auto& v : base.statGrowth) v = (uint8_t)g.next(7);  // up to 6: clamped to the tables
        for (auto& v : base.resistGrowth) v = (uint8_t)g.next(7);
        // Entries 3 and 5 range up to 9999, the others up to 999. Entries 0 and 1 are then drawn
        // again; entry 0 is the level, and its range of 0 to 100 reaches one step past 1 to 99 at
        // both ends.
        for (int k = 0; k < 19; k++) s.stats[k] = (int16_t)g.next(k == 3 || k == 5 ? 10000 : 1000);
        s.stats[0] = (int16_t)g.next(101);
        s.stats[1] = (int16_t)g.next(100);
        // One case in four starts 9 short of the cap of 999999, so that small gains reach it too.
        s.exp = g.next(4) == 0 ? 999990 : g.next(400000);
        gDraws.clear();
        // The seven values pick the rule: 0 to 5 have their own cases below, and 6 falls to the
        // default, the form rules.
        const int op = c % 7;
        std::string line;
        const std::string rowJson = "{\"rate\":" + std::to_string(base.expRate) + ",\"hp\":" +
                                    std::to_string(base.hpGrowth) + ",\"mp\":" + std::to_string(base.mpGrowth) +
                                    ",\"stat\":" + listOf(base.statGrowth, 6) + ",\"resist\":" +
                                    listOf(base.resistGrowth, 7) + "}";
        // Built before the rule runs, because s is the live record and would show the result
        // afterwards.
        const std::string before = ",\"stats\":" + list(s.stats, 19) + ",\"exp\":" + std::to_string(s.exp);
        // A form of row 5 (creature id 105) owned at a random level.
        const int32_t form = 105;
        GAME.funcs.addPartnerEntry(0, form);
        PartnerEntry e;
        // e is a local copy. Changes to it count only once setPartnerEntry stores them, and the
        // cases that compare the entry must fetch it again after the call.
        GAME.funcs.getPartnerEntry(0, form, &e);
        e.level = (int8_t)(1 + g.next(99));
        e.exp = g.next(3) == 0 ? 9999990 : g.next(6000);
        // Two slots in three are empty. The others hold a number from 0 to 399, and a third of
        // those also carry the bit 0x2000, which lies above any such number.
        for (auto& k : e.skills) k = g.next(3) ? 0 : (int16_t)(g.next(400) | (g.next(3) == 0 ? 0x2000 : 0));
        GAME.funcs.setPartnerEntry(0, form, &e);
        VaskrelData& fr = row(5);
        fr.expLevel = (uint8_t)(1 + g.next(60));
        for (auto& k : fr.skills) k = g.next(4) ? (uint16_t)(1 + g.next(440)) : 0;
        for (auto& k : fr.skillLevels) k = (uint8_t)g.next(99);
        for (auto& k : fr.knownLevels) k = (uint8_t)g.next(99);
        const std::string formJson = ",\"level\":" + std::to_string(e.level) + ",\"formExp\":" + std::to_string(e.exp) +
                                     ",\"expLevel\":" + std::to_string(fr.expLevel) + ",\"skills\":" +
                                     list(e.skills, 6) + ",\"rowSkills\":" + listOf(fr.skills, 7) +
                                     ",\"skillLevels\":" + listOf(fr.skillLevels, 6) +
                                     ",\"knownLevels\":" + listOf(fr.knownLevels, 5);
        std::string got;
        switch (op) {
            case 0: {
                const int32_t level = 1 + g.next(99);
                STFGTREP_raiseStats(0, level);
                line = "{\"op\":\"raise\",\"arg\":" + std::to_string(level) + ",\"row\":" + rowJson + before;
                got = "{\"stats\":" + list(s.stats, 19);
                break;
            }
            case 1: {
                const int32_t exp = g.next(3) == 0 ? g.next(999999) : g.next(5000);
                const int32_t r = STFGTREP_addExp(0, exp);
                line = "{\"op\":\"exp\",\"arg\":" + std::to_string(exp) + ",\"row\":" + rowJson + before;
                got = "{\"stats\":" + list(s.stats, 19) + ",\"exp\":" + std::to_string(s.exp) + ",\"out\":" +
                      std::to_string(r);
                break;
            }
            case 2: {
                const int32_t exp = g.next(2000);
                const int32_t r = STFGTREP_addVaskrelExp(0, form, exp);
                GAME.funcs.getPartnerEntry(0, form, &e);
                line = "{\"op\":\"formExp\",\"arg\":" + std::to_string(exp) + formJson;
                got = "{\"level\":" + std::to_string(e.level) + ",\"formExp\":" + std::to_string(e.exp) +
                      ",\"out\":" + std::to_string(r);
                break;
            }
            case 3: {
                const int32_t exp = g.next(200), used = g.next(6);
                // Only the returned share is compared here, so the entry isn't fetched again.
                const int32_t r = STFGTREP_getVaskrelExp(0, form, exp, used);
                line = "{\"op\":\"share\",\"arg\":" + std::to_string(exp) + ",\"used\":" + std::to_string(used) +
                       ",\"partnerLevel\":" + std::to_string(s.stats[0]) + formJson;
                got = "{\"out\":" + std::to_string(r);
                break;
            }
            case 4:
            case 5: {
                const int32_t r = op == 4 ? STFGTREP_addSkill(0, form) : STFGTREP_learnSkill(0, form);
                GAME.funcs.getPartnerEntry(0, form, &e);
                line = std::string("{\"op\":\"") + (op == 4 ? "skill" : "learn") + "\"" + formJson;
                got = "{\"skills\":" + list(e.skills, 6) + ",\"out\":" + std::to_string(r);
                break;
            }
            default: {
                // Owned forms of rows 5-12 at random levels; ten rules.
                std::string owned = "{\"105\":" + std::to_string(e.level);
                // Each of the forms 106 to 112 is owned about half the time, and the level written
                // to the line is the one stored.
                for (int r = 6; r < 13; r++) {
                    if (g.next(2)) continue;
                    GAME.funcs.addPartnerEntry(0, 100 + r);
                    PartnerEntry o;
                    GAME.funcs.getPartnerEntry(0, 100 + r, &o);
                    o.level = (int8_t)(1 + g.next(60));
                    GAME.funcs.setPartnerEntry(0, 100 + r, &o);
                    owned += ",\"" + std::to_string(100 + r) + "\":" + std::to_string(o.level);
                }
                owned += "}";
                // The second slot may name form 106 even when the loop above didn't add it. The
                // slots are read back so that the line shows what the game holds, not what was
                // asked for.
                GAME.funcs.setPartnerSlots(0, form, g.next(2) ? 106 : -1, -1);
                int32_t slots[3];
                GAME.funcs.getPartnerSlots(0, slots);
                std::string rules = "[";
                for (int k = 0; k < 44; k++) {
                    PcEvolution& ev = lists[k];
                    ev = {};
                    // Only the first ten rules are random. A need names a form one time in three
                    // and is otherwise 0, and stat stays at 14 or below because the install
                    // refuses 15.
                    if (k < 10) {
                        ev.vaskrel = 2 + g.next(14);
                        for (auto& n : ev.needs) {
                            n[0] = (int16_t)(g.next(3) ? 0 : 1 + g.next(14));
                            n[1] = (int16_t)g.next(60);
                        }
                        ev.stat = (int16_t)g.next(15);
                        ev.value = (int16_t)g.next(800);
                    } else {
                        // The record was just cleared, and the install refuses one that names no
                        // form, so the other 34 need the filler again.
                        ev.vaskrel = 6;
                    }
                    rules += std::string(k ? "," : "") + "{\"vaskrel\":" + std::to_string(ev.vaskrel) + ",\"needs\":[[" +
                             std::to_string(ev.needs[0][0]) + "," + std::to_string(ev.needs[0][1]) + "],[" +
                             std::to_string(ev.needs[1][0]) + "," + std::to_string(ev.needs[1][1]) +
                             "]],\"stat\":" + std::to_string(ev.stat) + ",\"value\":" + std::to_string(ev.value) + "}";
                }
                rules += "]";
                // The install takes all eight lists at once, so the full array is passed although
                // only the first list changed.
                ASSERT_EQ(0, STFGTREP_installEvolutions(lists, 8 * 44, nullptr, 0));
                const int32_t r = STFGTREP_learnVaskrel(0);
                int32_t after[3];
                GAME.funcs.getPartnerSlots(0, after);
                line = "{\"op\":\"form\",\"rules\":" + rules + ",\"owned\":" + owned + ",\"slots\":" +
                       listOf(slots, 3) + before;
                got = "{\"out\":" + std::to_string(r) + ",\"slots\":" + listOf(after, 3);
                break;
            }
        }
        // line and got are both left without their closing brace. The draws and got go inside the
        // line's object, and the final two braces close got and then the line, as in
        // {"op":"share",...,"draws":[],"got":{"out":5}}.
        fprintf(out, "%s,\"draws\":%s,\"got\":%s}}\n", line.c_str(), listOf(gDraws.data(), (int)gDraws.size()).c_str(),
                got.c_str());
    }
    // Closing flushes the buffered lines, which the model needs before it opens the file.
    fclose(out);
    std::string report;
    EXPECT_EQ(qzktest::runModel(QZK_SOURCE_DIR, "tests/src/battle/report/growth_model.py", path, &report), 0) << report;
    // The leading space matters: without it "10 mismatches" would match as well.
    EXPECT_NE(report.find(" 0 mismatches"), std::string::npos) << report;
    unlink(path.c_str());
}

TEST_F(GrowthTest, EdgeCasesOfTheRules) {
    // At the experience cap a level-99 partner stays, and gains nothing.
    stats().stats[0] = 99;
    stats().exp = 999990;
    // 999990 + 100 would be 1000090, so the total stops at 999999. No draws were made, which shows
    // that no stats were raised.
    EXPECT_EQ(0, STFGTREP_addExp(0, 100));
    EXPECT_EQ(999999, stats().exp);
    EXPECT_TRUE(gDraws.empty());
    // A level of 0 counts as 1 in the share; 50 and 51 divide differently.
    row(5).expLevel = 1;
    GAME.funcs.addPartnerEntry(0, 105);
    // Each row is level, experience and expected share. Level 0 with 3 gives 30, and an experience
    // of 0 still gives 1.
    for (auto [level, exp, want] : {std::tuple{0, 3, 30}, {50, 250, 50}, {51, 200, 40}, {10, 0, 1}}) {
        stats().stats[0] = (int16_t)level;
        EXPECT_EQ(want, STFGTREP_getVaskrelExp(0, 105, exp, 1)) << level;
    }
    // The sixth skill carries 0x8000 and is never learned for good.
    VaskrelData& r = row(5);
    // Row skill 0 is empty and 1 to 6 are the numbers 11 to 16. The entry below already holds 11
    // to 15, which leaves 16 as the one to add, in the last slot.
    for (int k = 0; k < 7; k++) r.skills[k] = (uint16_t)(k ? 10 + k : 0);
    PartnerEntry e;
    GAME.funcs.getPartnerEntry(0, 105, &e);
    e.level = 50;
    for (int k = 0; k < 5; k++) e.skills[k] = (int16_t)(11 + k);
    GAME.funcs.setPartnerEntry(0, 105, &e);
    EXPECT_EQ(16, STFGTREP_addSkill(0, 105));
    GAME.funcs.getPartnerEntry(0, 105, &e);
    // The cast is needed because 0x8010 doesn't fit a signed 16-bit value: the slot reads back as
    // -32752.
    EXPECT_EQ((int16_t)(16 | 0x8000), e.skills[5]);
    // Five calls return the plain skills in slot order, 11 to 15. The sixth returns 0 and not 16,
    // because of the mark on the last slot.
    for (int k = 0; k < 5; k++) EXPECT_EQ(11 + k, STFGTREP_learnSkill(0, 105));
    EXPECT_EQ(0, STFGTREP_learnSkill(0, 105));
    // Without the disc's lists no form is learned.
    STFGTREP_clearTables();
    EXPECT_EQ(0, STFGTREP_learnVaskrel(0));
}

TEST_F(GrowthTest, TablesInstallOnlyInTheirShape) {
    static BattleReward rows[REPORT_REWARD_ROWS] = {};
    char why[128] = "";
    EXPECT_EQ(-1, STFGTREP_installRewards(rows, 334, why, sizeof why));
    EXPECT_STRNE("", why);
    // Row 0 has to be blank: money in it makes the install fail, and the same table passes once it
    // is 0 again.
    rows[0].money = 5;
    EXPECT_EQ(-1, STFGTREP_installRewards(rows, REPORT_REWARD_ROWS, why, sizeof why));
    rows[0].money = 0;
    // The third value is the money, which the lookup of row 7 below gives back as 3.
    rows[7] = {1, 2, 3};
    EXPECT_EQ(0, STFGTREP_installRewards(rows, REPORT_REWARD_ROWS, why, sizeof why));
    EXPECT_EQ(3, STFGTREP_rewardRow(7)->money);
    EXPECT_EQ(nullptr, STFGTREP_rewardRow(335));
    EXPECT_EQ(nullptr, STFGTREP_rewardRow(-1));
    static PcEvolution lists[8 * 44] = {};
    EXPECT_EQ(-1, STFGTREP_installEvolutions(lists, 8 * 44, why, sizeof why)) << "a record naming no form";
    for (PcEvolution& e : lists) e.vaskrel = 10;
    lists[5].stat = 15;
    EXPECT_EQ(-1, STFGTREP_installEvolutions(lists, 8 * 44, why, sizeof why));
    lists[5].stat = 7;
    EXPECT_EQ(0, STFGTREP_installEvolutions(lists, 8 * 44, why, sizeof why));
    // Eight lists are numbered 0 to 7, so 7 is the last to be found and 8 gives null.
    EXPECT_NE(nullptr, STFGTREP_discEvolutions(7));
    EXPECT_EQ(nullptr, STFGTREP_discEvolutions(8));
}

}  // namespace
