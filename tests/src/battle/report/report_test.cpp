// The after-battle report in the program's main loop: the battle's outcome
// as the battle leaves it, mode 0x1400 paged through by the pad, and the
// return to the field mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "battle/report.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/task.h"
#include "engine/text_window.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/menus/lab_scene.h"
#include "fixtures/served_files.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "shared/battle_records.h"

namespace {

using qzktest::LabScene;

enum : uint16_t { CONFIRM_BIT = 0x2000 };
enum { FIELD = 0x0205, ITEM = 40 };

// Report texts "r<n>", each ending in a wait for the confirm button; the
// first `count` of them.
std::vector<uint8_t> reportTexts(int count = 12) {
    static std::vector<std::string> strings;
    strings.clear();
    std::map<int32_t, const char*> table;
    for (int i = 0; i < count; i++) strings.push_back("r" + std::to_string(i) + "\x02\x02\x02");
    for (int i = 0; i < count; i++) table[i] = strings[i].c_str();
    return qzktest::stringTable(table, count);
}

struct Outcome {
    int fought;                  // members 0 .. fought - 1 fought
    int32_t money, moneyWant;    // before, after
    int16_t item;                // 0: none
    int8_t itemHeld, itemWant;   // before, after
    int32_t share[3];            // each member's share after the item bonus
};

class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {}
    void TearDown() override {
        scene.end();
        STFGTREP_clearTables();
        BATTLE_RESULT = {};
    }

    // The battle's outcome and the party: partner 0 wears both bonus items,
    // owns form 105 in slot 0 (used in the battle) and two forms more, and
    // may learn form 106; partner 1 a plain fighter; partner 2 at the
    // experience cap.
    void begin(const Outcome& run, std::vector<uint8_t> texts = reportTexts()) {
        scene.begin(0x1400);
        scene.sounds.clear();
        for (int b = 0; b < 16; b++) PAD.slots[0][0].buttonMap[b] = (uint8_t)b;  // no remapping
        scene.served->files[1952] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        scene.served->files[1951] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        scene.served->files[85 + LANGUAGE] = std::move(texts);
        scene.served->files[106 + LANGUAGE] = qzktest::namedTable('i', 60);
        scene.served->files[162 + LANGUAGE] = qzktest::namedTable('s', 60);
        static BattleReward rows[REPORT_REWARD_ROWS];
        rows[7] = {20, 100, 1000};
        ASSERT_EQ(0, STFGTREP_installRewards(rows, REPORT_REWARD_ROWS, nullptr, 0));
        static PcEvolution lists[8 * 44];
        for (PcEvolution& e : lists) e = {6, {{6, 99}, {0, 0}}, 0, 0};  // needs form 105 at level 99
        lists[0] = {7, {{0, 0}, {0, 0}}, 7, 5};                        // form 106 from level 5
        lists[1] = {8, {{0, 0}, {0, 0}}, 7, 99};
        ASSERT_EQ(0, STFGTREP_installEvolutions(lists, 8 * 44, nullptr, 0));
        for (int p = 0; p < 3; p++) {
            qzktest::setPartner(p, true);
            GAME.party[p] = p;
            pcPartnerRows[p] = p;
            PartnerStats& s = pcPartners[p].info;
            s.stats[0] = 1;
            s.exp = p == 2 ? REPORT_EXP_MAX : 0;
            pcVaskrelRef(p)->expRate = (uint8_t)(p == 0 ? 1 : 0);
        }
        pcPartners[0].info.equip[4] = REPORT_EXP_ITEM;
        pcPartners[0].info.equip[5] = REPORT_MONEY_ITEM;
        for (int32_t id : {105, 107, 108}) GAME.funcs.addPartnerEntry(0, id);
        GAME.funcs.setPartnerSlots(0, 105, -1, -1);
        VaskrelData& form = *pcVaskrelRef(5);
        form.expLevel = 5;
        form.skills[1] = 33;
        form.skillLevels[0] = 2;
        form.knownLevels[0] = 2;
        for (int k = 1; k < 6; k++) form.skillLevels[k] = form.knownLevels[k < 5 ? k : 4] = 90;
        GAME.money = run.money;
        *pcItemCountRef(ITEM) = run.itemHeld;
        BATTLE_RESULT.battle = 7;
        BATTLE_RESULT.item = run.item;
        BATTLE_RESULT.member = 0;
        for (int m = 0; m < run.fought; m++) BATTLE_RESULT.partners[m].fought = 1;
        BATTLE_RESULT.partners[0].used[0] = 1;
    }

    FightReport* report() const {
        if (!ROOT_TASK || GAME.mode != 0x1400 || !ROOT_TASK->children[0]) return nullptr;
        Task* root = ROOT_TASK->children[0];
        return root->children ? (FightReport*)root->children[0] : nullptr;
    }
    ReportPartner* panel(int i) const {
        FightReport* r = report();
        return r && r->task.state == TASK_RUNNING ? (ReportPartner*)r->task.children[REPORT_CHILD_PARTNERS + i] : nullptr;
    }
    std::vector<TextWindow*> messages() const {
        std::vector<TextWindow*> out;
        if (FightReport* r = report()) out.push_back((TextWindow*)r->task.children[REPORT_CHILD_MESSAGE]);
        for (int i = 0; i < 3; i++)
            if (ReportPartner* p = panel(i)) out.push_back((TextWindow*)p->task.children[PARTNER_WIN_MESSAGE]);
        return out;
    }
    static std::string said(TextWindow* w) {
        std::string s = LabScene::shown(&w->task);
        return s.substr(0, s.find('\x02'));
    }

    // Frames to the field mode, pressing confirm whenever a message waits;
    // notes every message as it appears and panel 0's counter while it rolls.
    void play() {
        std::map<TextWindow*, std::string> last;
        for (int f = 0; f < 4000 && GAME.mode != FIELD; f++) {
            bool waiting = false;
            for (TextWindow* w : messages()) {
                if (!w) continue;
                const std::string now = w->visible ? said(w) : "";
                if (!now.empty() && now != last[w]) said_.push_back(now);
                last[w] = now;
                waiting = waiting || w->isWaitingForButton(w);
            }
            if (FightReport* r = report()) {
                for (int i = 0; i < 3; i++) shares[i] = r->exp[i];
                if (ReportPartner* p = panel(0); p && p->task.substate >= PARTNER_RAISING && p->rollTime <= 10)
                    if (counter.empty() || counter.back() != p->shownExp) counter.push_back(p->shownExp);
            }
            scene.frame(waiting ? CONFIRM_BIT : 0);
        }
    }
    int ticks() const { return (int)std::count(scene.sounds.begin(), scene.sounds.end(), MENU_SOUND_TICK); }

    LabScene scene;
    std::vector<std::string> said_;
    std::vector<int32_t> counter;
    int32_t shares[3] = {};
};

TEST_F(ReportTest, TwoFightersShareAndPartnerZeroAnnouncesItsGrowthInOrder) {
    const Outcome run = {2, 5, 5 + 1200, ITEM, 3, 4, {72, 60, 0}};
    begin(run);
    play();
    ASSERT_EQ(FIELD, GAME.mode);
    EXPECT_EQ(run.share[0], shares[0]) << "60 % of 100, and a fifth more for item 321";
    EXPECT_EQ(run.share[1], shares[1]);
    EXPECT_EQ(0, shares[2]);
    EXPECT_EQ(72, pcPartners[0].info.exp);
    EXPECT_EQ(60, pcPartners[1].info.exp);
    EXPECT_EQ(REPORT_EXP_MAX, pcPartners[2].info.exp);
    EXPECT_EQ(run.moneyWant, GAME.money) << "item 322 on the named member adds a fifth";
    EXPECT_EQ(run.itemWant, *pcItemCountRef(ITEM));
    // The experience message, then partner 0's form level-up, its new skill,
    // the skill learned for good, its level-up, the new form and the note;
    // then partner 1, the money and the item.
    const std::vector<std::string> want = {"r2", "r4", "r5", "r6", "r7", "r8", "r9", "r2", "r7", "r10", "r11"};
    EXPECT_EQ(want, said_);
    PartnerEntry e;
    ASSERT_GE(GAME.funcs.getPartnerEntry(0, 106, &e), 0) << "form 106 learned";
    EXPECT_EQ(5, pcPartners[0].info.stats[0]);
    // The counter spins every decimal place for 9 frames, then shows the total.
    EXPECT_EQ((std::vector<int32_t>{11, 22, 33, 44, 55, 66, 77, 88, 99, 72}), counter);
    EXPECT_EQ(18, ticks()) << "two raised panels, nine ticks each";
}

TEST_F(ReportTest, ThreeFightersTakeAThirdAndTheCapsHold) {
    struct Case {
        const char* name;
        Outcome run;
        std::vector<std::string> tail;
    } cases[] = {
        {"held 99 times", {3, 9999000, 9999999, ITEM, 99, 99, {39, 33, 33}}, {"r10", "r11"}},
        {"no item", {3, 0, 1200, 0, 7, 7, {39, 33, 33}}, {"r10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        said_.clear();
        counter.clear();
        begin(c.run);
        play();
        ASSERT_EQ(FIELD, GAME.mode);
        for (int i = 0; i < 3; i++) EXPECT_EQ(c.run.share[i], shares[i]) << i;
        EXPECT_EQ(c.run.moneyWant, GAME.money);
        EXPECT_EQ(c.run.itemWant, *pcItemCountRef(ITEM));
        ASSERT_GE(said_.size(), c.tail.size());
        EXPECT_EQ(c.tail, std::vector<std::string>(said_.end() - (long)c.tail.size(), said_.end()));
        EXPECT_EQ(18, ticks()) << "the partner at 999999 does not roll";
        scene.end();
        STFGTREP_clearTables();
    }
}

// A message whose text the file cannot give ends as an empty message: the
// report goes on to the field, pays what it pays, and names each such
// message once, however long it would have waited.
TEST_F(ReportTest, AMessageTheTextsCannotGiveEndsEmptyAndTheReportGoesOn) {
    std::vector<uint8_t> farOffsets = reportTexts();
    for (size_t at = 4; at < 4 + 4 * 12; at += 4) farOffsets[at + 2] = 0xFF;  // each text far past the end
    const Outcome run = {2, 5, 5 + 1200, ITEM, 3, 4, {72, 60, 0}};
    struct Case {
        const char* name;
        std::vector<uint8_t> texts;
        std::vector<std::string> shown;
    } cases[] = {
        {"entries 0-3 only", reportTexts(4), {"r2", "r2"}},
        {"offsets past the end", farOffsets, {}},
        {"an empty file", {}, {}},
    };
    // The healthy run's eleven messages: experience, partner 0's growth,
    // partner 1's experience and level, the money and the item.
    const size_t messages = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        said_.clear();
        begin(run, c.texts);
        testing::internal::CaptureStderr();
        play();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(FIELD, GAME.mode) << "the report waits";
        EXPECT_EQ(c.shown, said_);
        EXPECT_EQ(run.moneyWant, GAME.money);
        EXPECT_EQ(run.itemWant, *pcItemCountRef(ITEM));
        EXPECT_EQ(72, pcPartners[0].info.exp);
        size_t named = 0;
        for (size_t at = 0; (at = err.find("[battle] report: text file ", at)) != std::string::npos; at++) named++;
        EXPECT_EQ(messages - c.shown.size(), named) << err;
        EXPECT_NE(err.find("[battle] report: text file " + std::to_string(85 + LANGUAGE) +
                           " gives no entry 10; its message is left empty\n"),
                  std::string::npos)
            << err;
        scene.end();
        STFGTREP_clearTables();
    }
}

}  // namespace
