// The field technique screen in the program's main loop: each member's list
// of field healing techniques, the MP check, single and party heals with
// their refusals and messages, and the heal rule against a python3 model.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/content.h"
#include "engine/game_state.h"
#include "engine/text_boxes.h"
#include "fixtures/menus/field_menu_scene.h"
#include "menus/field_menu_items.h"
#include "menus/field_menu_party.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "pc/shim/codec_tools.h"
#include "qzk_test_paths.h"
#include "menu_keys.h"

namespace {

using qzktest::button;
using qzktest::LabScene;

enum { HP = 2, MAX_HP = 3, MP = 4, WISDOM = 9 };

// Synthetic technique rows: cost, power, kind (3 heals one member).
void techRow(int32_t id, uint16_t mp, uint8_t power, uint8_t kind) {
    TechData& t = TECHS_CARD[id - 1];
    t.mp = mp;
    t.effectPower = power;
    t.kind = kind;
}

// Partner p's three forms, ids 10-12, with their six skills each.
void forms(int32_t partner, const std::vector<std::vector<int16_t>>& skills) {
    PartnerStats& info = pcPartners[partner].info;
    for (size_t k = 0; k < skills.size() && k < 3; k++) {
        info.slots[k] = (int16_t)(10 + k);
        info.entries[k].id = (int16_t)(10 + k);
        for (size_t i = 0; i < skills[k].size() && i < 6; i++) info.entries[k].skills[i] = skills[k][i];
    }
}

class TechScreenTest : public ::testing::Test {
  protected:
    void TearDown() override {
        pcExtStateSetTechBases(nullptr, 0);
        scene.end();
    }
    void begin(int32_t members) {
        scene.begin(3, 0, members);
        techRow(184, 16, 8, 3);
        techRow(185, 74, 32, 3);
        techRow(186, 120, 127, 3);
        techRow(187, 188, 32, 0);
        techRow(188, 240, 64, 0);
    }
    TechScreen* tech() const { return (TechScreen*)scene.screen(); }
    std::string text(int32_t slot) const { return LabScene::shown(tech()->base.task.children[slot]); }
    void press(int32_t logical) { scene.lab.press(button(logical)); }
    bool sounded(int32_t code) const {
        for (int32_t s : scene.lab.sounds)
            if (s == code) return true;
        return false;
    }
    int16_t* stats(int32_t partner) { return pcPartners[partner].info.stats; }
    qzktest::FieldMenuScene scene;
};

TEST_F(TechScreenTest, ListsAtMostFiveDistinctFieldHealsInSlotThenSkillOrder) {
    begin(3);
    static const int32_t bases[] = {184};  // technique 444 is an added one built on 184
    pcExtStateSetTechBases(bases, 1);
    forms(0, {{1, 187 | 0x2000, 50}, {184, 186, 188}, {185, 444, 184}});
    forms(1, {{1, 2, 3}});
    forms(2, {{185}, {185, 188}});
    ASSERT_TRUE(scene.untilSubstate(11));
    const struct {
        int32_t member;
        std::vector<int16_t> techs;
    } want[] = {{0, {187, 184, 186, 188, 185}}, {1, {}}, {2, {185, 188}}};
    for (const auto& w : want) {
        const TechRow& row = tech()->rows[w.member];
        EXPECT_EQ((int32_t)w.techs.size(), row.techCount) << w.member;
        EXPECT_EQ(w.techs, std::vector<int16_t>(row.techs, row.techs + row.techCount)) << w.member;
    }
    // A member without field techniques: entry 41, then the member choice.
    press(DOWN);
    press(OK);
    ASSERT_TRUE(scene.untilSubstate(17));
    EXPECT_EQ("m41", text(TW_HELP));
    EXPECT_EQ(0, tech()->memberShown);
    press(OK);
    EXPECT_EQ(11, tech()->base.task.substate);
    EXPECT_EQ("m40", text(TW_HELP));
    EXPECT_EQ("m21", text(TW_HELP2));
    // Five techniques: the list panel's frame for five.
    press(UP);
    press(OK);
    ASSERT_TRUE(scene.untilSubstate(31));
    for (int i = 0; i < 5; i++) EXPECT_EQ("t" + std::to_string(want[0].techs[i]), text(TW_TECHS + i));
    scene.lab.frame();
    bool panel = false;
    for (const qzktest::Drawn& d : scene.lab.drawn) panel |= d.sheet == qzktest::SHEET_LAB && d.frame == 45 && d.x == 148;
    EXPECT_TRUE(panel);
}

TEST_F(TechScreenTest, SingleHealsRefusalsAndShortMp) {
    begin(2);
    forms(0, {{184, 187}});
    stats(0)[MP] = 50;
    stats(0)[WISDOM] = 40;
    stats(0)[HP] = stats(0)[MAX_HP] = 300;
    stats(1)[HP] = 100;
    stats(1)[MAX_HP] = 5000;
    ASSERT_TRUE(scene.untilSubstate(11));
    press(OK);
    ASSERT_TRUE(scene.untilSubstate(31));
    EXPECT_EQ("m42", text(TW_TITLE));
    EXPECT_EQ("m9", text(TW_LIST_TITLE));
    EXPECT_EQ("e184", text(TW_HELP));
    EXPECT_EQ("m3", text(TW_MP_LABEL));
    EXPECT_EQ("16", text(TW_MP));
    press(OK);
    ASSERT_EQ(32, tech()->base.task.substate);
    EXPECT_EQ("m43", text(TW_TITLE));
    Cursor* cursor = (Cursor*)tech()->base.task.children[TW_CURSOR];
    EXPECT_EQ(7, cursor->palette);
    EXPECT_EQ(1, cursor->still);

    // The target at full HP: refused, nothing spent, the choice stays open.
    scene.lab.sounds.clear();
    press(OK);
    EXPECT_EQ("m106", text(TW_HELP));
    EXPECT_TRUE(sounded(MENU_SOUND_CONFIRM));
    EXPECT_EQ(50, stats(0)[MP]);
    press(OK);
    EXPECT_EQ(32, tech()->base.task.substate);
    EXPECT_EQ(1, tech()->targetShown);

    // Member 1: 64 * 8 + 40 * 8 / 8 = 552, paid once, the target kept.
    press(DOWN);
    scene.lab.sounds.clear();
    press(OK);
    EXPECT_EQ(652, stats(1)[HP]);
    EXPECT_EQ(34, stats(0)[MP]);
    EXPECT_EQ("m83", text(TW_HELP));
    EXPECT_EQ("552", qzktest::shownSub(tech()->base.task.children[TW_HELP], 1));
    EXPECT_TRUE(sounded(ITEM_SOUND_USED));
    EXPECT_EQ("652", text(TW_PAGES + 11 + 7)) << "the page shows the new HP";
    press(OK);
    EXPECT_EQ(32, tech()->base.task.substate);
    EXPECT_EQ(1, tech()->target);
    // Cast again up to the cap: entry 82.
    stats(1)[HP] = 4900;
    press(OK);
    EXPECT_EQ(5000, stats(1)[HP]);
    EXPECT_EQ(18, stats(0)[MP]);
    EXPECT_EQ("m82", text(TW_HELP));
    press(OK);
    // 18 MP, then 2: short for a cost of 16 at the target choice.
    stats(1)[HP] = 1;
    press(OK);
    EXPECT_EQ(2, stats(0)[MP]);
    press(OK);
    press(OK);
    EXPECT_EQ(35, tech()->base.task.substate);
    EXPECT_EQ("m105", text(TW_HELP));
    EXPECT_EQ(0, tech()->memberShown);
    press(OK);
    EXPECT_EQ(31, tech()->base.task.substate);
    EXPECT_EQ(0, cursor->palette);
    EXPECT_EQ(0, cursor->still);

    // Short MP at the list: 105 at once, no target choice.
    stats(0)[MP] = 15;
    press(OK);
    EXPECT_EQ(35, tech()->base.task.substate);
    EXPECT_EQ("m105", text(TW_HELP));
    EXPECT_EQ(0, tech()->targetShown);
    EXPECT_EQ(1, cursor->still);
    press(OK);

    // Back out: the list folds, the member choice, then the screen ends.
    press(BACK);
    ASSERT_TRUE(scene.untilSubstate(11));
    EXPECT_EQ(1, tech()->memberShown);
    press(BACK);
    ASSERT_TRUE(scene.lab.until([&] { return scene.screen() == nullptr; }));
}

TEST_F(TechScreenTest, PartyHealsPayOnceAndTheCasterPaysFirst) {
    begin(3);
    forms(0, {{187, 184}});
    for (int p = 0; p < 3; p++) stats(p)[HP] = stats(p)[MAX_HP] = 900;
    stats(0)[MP] = 500;
    stats(0)[WISDOM] = 0;
    ASSERT_TRUE(scene.untilSubstate(11));
    press(OK);
    ASSERT_TRUE(scene.untilSubstate(31));
    // Everyone full: refused with the confirm sound.
    scene.lab.sounds.clear();
    press(OK);
    EXPECT_EQ("m106", text(TW_HELP));
    EXPECT_EQ(std::vector<int32_t>{MENU_SOUND_ANSWER}, scene.lab.sounds);
    EXPECT_EQ(500, stats(0)[MP]);
    press(OK);
    ASSERT_EQ(31, tech()->base.task.substate);
    // One member low: 64 * 32 = 2048 for all, the MP paid once.
    stats(2)[HP] = 100;
    stats(2)[MAX_HP] = 5000;
    press(OK);
    EXPECT_EQ(312, stats(0)[MP]);
    EXPECT_EQ(2148, stats(2)[HP]);
    EXPECT_EQ(900, stats(1)[HP]);
    EXPECT_EQ("m83", text(TW_HELP));
    press(OK);
    // Every member ends at its max: entry 82.
    stats(2)[HP] = 4000;
    press(OK);
    EXPECT_EQ(5000, stats(2)[HP]);
    EXPECT_EQ("m82", text(TW_HELP));
    EXPECT_EQ(124, stats(0)[MP]);
    press(OK);
    // The caster heals itself: its MP falls by the cost, its HP rises.
    press(DOWN);
    press(OK);
    stats(0)[HP] = 10;
    press(OK);
    EXPECT_EQ(108, stats(0)[MP]);
    EXPECT_EQ(522, stats(0)[HP]);
}

TEST_F(TechScreenTest, HealsAreSummedWideAndCappedAsTheModelSays) {
    begin(1);
    struct Case {
        int32_t tech, wisdom, hp, max;
    } cases[] = {
        {186, 999, 9000, 9999}, {184, 100, 10, 5000}, {185, 100, 1, 9999}, {188, 0, 0, 4096},
        {187, 250, 32000, 32767}, {184, 7, 100, 101}, {186, 1, 5, 30000},
    };
    const std::string path = "/tmp/qzk_tech_heal_" + std::to_string(getpid()) + ".txt";
    std::ofstream dump(path);
    for (const Case& c : cases) {
        stats(0)[WISDOM] = (int16_t)c.wisdom;
        const int32_t amount = STSTATUS_getTechHealing(0, c.tech);
        const int32_t hp = STSTATUS_healedHp(c.hp, c.max, amount);
        EXPECT_LE(hp, c.max);
        EXPECT_GE(hp, c.hp);
        dump << "heal " << (int)TECHS_CARD[c.tech - 1].effectPower << " " << c.wisdom << " " << c.hp << " " << c.max
             << " " << amount << " " << hp << "\n";
    }
    dump.close();
    stats(0)[WISDOM] = 999;
    EXPECT_EQ(8128 + 15859, STSTATUS_getTechHealing(0, 186));
    EXPECT_EQ(9999, STSTATUS_healedHp(9000, 9999, STSTATUS_getTechHealing(0, 186)));
    std::string out;
    const int rc =
        codec_test::run("python3 " + std::string(QZK_SOURCE_DIR) + "/tests/src/menus/field_menu/use_model.py " + path, &out);
    std::remove(path.c_str());
    EXPECT_EQ(0, rc) << out;
}

}  // namespace
