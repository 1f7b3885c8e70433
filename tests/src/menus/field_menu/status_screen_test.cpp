// The status screen in the program's main loop: the member choice, the
// status boxes, the equipment preview, the equipment panel with its list and
// scroll bar, and the vaskvolve panel with the battle form and its technique
// pages, driven by the pad over served files and synthetic item and creature
// rows; and the battle that follows, fought in the form the panel chose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/battle_mode/model.h"
#include "engine/content.h"
#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/system.h"
#include "engine/text_boxes.h"
#include "fixtures/menus/field_menu_scene.h"
#include "menus/field_menu.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "qzk_test_paths.h"
#include "src/battle/normal_battle/normal_battle_env.h"

namespace {

using qzktest::FieldMenuScene;

// Items of the test.
enum {
    HAND_A = 60,       // weapon, kind 1 (not slot 3), attack +50
    HAND_B = 61,       // weapon, kind 2 (not slot 2), attack +20, defence +5
    TWO_HANDS = 62,    // weapon, kind 7 (both hands), attack +100
    NOPE = 63,         // weapon, kind 3, no partner may wear it
    HELM = 64,         // armour, kind 4, defence +30
    ACCESSORY_A = 65,  // accessory, kind 8 group 3, spirit +10
    ACCESSORY_B = 66,  // accessory, kind 8 group 3, spirit +20
    ACCESSORY_C = 67,  // accessory, kind 8 group 4, wisdom +7
    ODD = 68,          // weapon of kind 9: no kind name
    EXTRA = 70,        // ten accessories of kind 6, held only where a test says so
    FORM_A = 110,      // creature rows 10 and 11 of the synthetic content
    FORM_B = 111,
};

struct ItemRow {
    int32_t id;
    uint8_t type, kind, group, partners;
    uint16_t amount;  // attack of a weapon, defence of armour, the bonus of an accessory
    uint8_t bonus;    // the stat bonus number (weapons: a second bonus)
    uint16_t bonusAmount;
};

const ItemRow ROWS[] = {
    {HAND_A, 2, 1, 0, 0xFF, 50, 0, 0},   {HAND_B, 2, 2, 0, 0xFF, 20, 2, 5},  {TWO_HANDS, 2, 7, 0, 0xFF, 100, 0, 0},
    {NOPE, 2, 3, 0, 0x00, 5, 0, 0},      {HELM, 15, 4, 0, 0xFF, 30, 0, 0},   {ACCESSORY_A, 21, 8, 3, 0xFF, 10, 3, 0},
    {ACCESSORY_B, 21, 8, 3, 0xFF, 20, 3, 0},  {ACCESSORY_C, 21, 8, 4, 0xFF, 7, 4, 0},  {ODD, 2, 9, 0, 0xFF, 1, 0, 0},
};

class StatusScreenTest : public ::testing::Test {
  protected:
    void TearDown() override { fm.end(); }
    // The menu on the status screen's row, the party's first partner with
    // stats 100 + k, the test's items held twice each.
    void begin(int members = 2) {
        fm.begin(4, 0, members);
        int k = 0;
        for (const ItemRow& r : ROWS) install(r, k++);
        for (int i = 0; i < 10; i++) install({EXTRA + i, 21, 6, 0, 0xFF, 1, 5, 0}, k++);
        const int16_t weapons[] = {HAND_A, HAND_B, TWO_HANDS, NOPE, ODD, 0}, armour[] = {HELM, 0};
        memcpy(ITEM_LISTS[ITEM_LIST_WEAPONS], weapons, sizeof weapons);
        memcpy(ITEM_LISTS[ITEM_LIST_ARMOR], armour, sizeof armour);
        int16_t accessories[14] = {ACCESSORY_A, ACCESSORY_B, ACCESSORY_C};
        for (int i = 0; i < 10; i++) accessories[3 + i] = (int16_t)(EXTRA + i);
        memcpy(ITEM_LISTS[ITEM_LIST_ACCESSORIES], accessories, sizeof accessories);
        for (const ItemRow& r : ROWS) *pcItemCountRef(r.id) = 2;
        PartnerStats& p = pcPartners[0].info;
        for (int s = 6; s < PARTNER_STAT_COUNT; s++) p.stats[s] = (int16_t)(100 + s);
    }
    void install(const ItemRow& r, int k) {
        if (r.type < 15) {
            WeaponData& w = weapons[k];
            w = {};
            w.kind = r.kind, w.group = r.group, w.partners = r.partners, w.atk = r.amount;
            w.stats[0] = r.bonus, w.amounts[0] = r.bonusAmount;
            ITEMS[r.id - 1].data = &w;
        } else if (r.type < 21) {
            ArmorData& a = armour[k];
            a = {};
            a.kind = r.kind, a.group = r.group, a.partners = r.partners, a.def = (int16_t)r.amount;
            ITEMS[r.id - 1].data = &a;
        } else {
            AccessoryData& a = accessories[k];
            a = {};
            a.kind = r.kind, a.group = r.group, a.partners = r.partners, a.amount = r.amount, a.stat = r.bonus;
            ITEMS[r.id - 1].data = &a;
        }
        ITEMS[r.id - 1].type = r.type;
    }

    StatsScreen* screen() const { return (StatsScreen*)fm.screen(); }
    Task* task() const { return fm.screen(); }
    EquipPanel* equipPanel() const { return (EquipPanel*)FieldMenuScene::child(task(), STATS_PANEL); }
    VaskvolvePanel* vaskPanel() const { return (VaskvolvePanel*)FieldMenuScene::child(task(), STATS_PANEL); }
    bool until(const std::function<bool()>& done, int limit = 200) { return fm.lab.until(done, limit); }
    bool inChoice() const { return task() && task()->substate == STATS_CHOICE && task()->step == 5; }

    // From the menu's entry to the status choice of the first member.
    void toStatusChoice() {
        ASSERT_TRUE(until([&] { return task() && task()->substate == STATS_MEMBER_CHOICE; }));
        fm.lab.frame(PAD_CIRCLE);
        ASSERT_TRUE(until([&] { return inChoice(); }));
    }
    // From the status choice into the equipment panel's slot choice.
    void toSlots() {
        fm.lab.press(PAD_DOWN);
        fm.lab.frame(PAD_CIRCLE);
        ASSERT_TRUE(until([&] { return equipPanel() && equipPanel()->task.substate == 3; }));
    }
    // From the slot choice into slot `slot`'s list.
    void toList(int32_t slot) {
        for (int i = 0; i < slot; i++) fm.lab.press(PAD_DOWN);
        fm.lab.frame(PAD_CIRCLE);
        ASSERT_TRUE(until([&] { return equipPanel() && equipPanel()->task.substate == 15; }));
    }
    std::string value(int32_t i) const { return FieldMenuScene::shown(task(), STATS_VALUES + i); }
    int32_t valuePalette(int32_t i) const { return FieldMenuScene::palette(task(), STATS_VALUES + i); }
    std::string row(int32_t i, int32_t column = 0) const {
        return FieldMenuScene::shown(&equipPanel()->task, EQUIP_ROWS + 3 * i + column);
    }
    Cursor* listCursor() const { return (Cursor*)FieldMenuScene::child(&equipPanel()->task, EQUIP_LIST_CURSOR); }

    FieldMenuScene fm;
    WeaponData weapons[32];
    ArmorData armour[32];
    AccessoryData accessories[32];
};

TEST_F(StatusScreenTest, EquippingFromTheStatusScreenMovesOneItemAndReturnsToTheStrip) {
    begin();
    toStatusChoice();
    // The status of the first member: its boxes and numbers.
    EXPECT_EQ("m52", FieldMenuScene::shown(task(), STATS_SLOT_TITLE));
    EXPECT_EQ("m65", FieldMenuScene::shown(task(), STATS_EQUIP));
    EXPECT_EQ("m77", FieldMenuScene::shown(task(), STATS_EQUIP + 3));
    EXPECT_EQ("106", value(0));
    EXPECT_EQ("m45", FieldMenuScene::shown(task(), STATS_OPTIONS));
    toSlots();
    toList(3);
    // Slot 3: the remove entry, the wearable items, then the greyed ones.
    EquipPanel* p = equipPanel();
    ASSERT_EQ(5, p->count);
    const std::vector<int16_t> want = {-1, HAND_B, TWO_HANDS, HAND_A, NOPE};
    EXPECT_EQ(want, std::vector<int16_t>(p->items, p->items + 5));
    EXPECT_EQ("m69", row(0));
    EXPECT_EQ("i61", row(1));
    EXPECT_EQ(0, FieldMenuScene::palette(&p->task, EQUIP_ROWS + 3));
    EXPECT_EQ(7, FieldMenuScene::palette(&p->task, EQUIP_ROWS + 9)) << "a greyed row";
    EXPECT_EQ("2", row(1, 2));
    EXPECT_EQ(137, listCursor()->x);
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ(134, listCursor()->x);
    EXPECT_EQ("126", value(0)) << "attack previewed with the item";
    EXPECT_EQ(1, valuePalette(0));
    fm.lab.frame(PAD_CIRCLE);
    fm.lab.frame();
    EXPECT_EQ(HAND_B, pcPartners[0].info.equip[3]);
    EXPECT_EQ(1, *pcItemCountRef(HAND_B));
    EXPECT_EQ(1, *pcItemEquippedRef(HAND_B));
    EXPECT_EQ("126", value(0));
    EXPECT_EQ(0, valuePalette(0)) << "after the equip the new values are plain";
    // Back to the slots: slot 3 now names the item; then out of the panel,
    // out of the status choice and out of the member choice to the strip.
    ASSERT_TRUE(until([&] { return equipPanel()->task.substate == 3; }));
    EXPECT_EQ("i61", FieldMenuScene::shown(&equipPanel()->task, EQUIP_SLOTS + 3));
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return inChoice(); }));
    EXPECT_EQ("i61", FieldMenuScene::shown(task(), STATS_EQUIP + 3));
    EXPECT_EQ(1, screen()->option) << "the cursor comes back on the confirmed option";
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return task() && task()->substate == STATS_MEMBER_CHOICE; }));
    EXPECT_EQ(0, screen()->option);
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return !task(); }));
    fm.lab.frame();
    FieldMenu* strip = qzktest::menuStrip(fm.menu());
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(4, strip->cursor);
}

TEST_F(StatusScreenTest, PreviewPutsEverySlotBackAndMarksChanges) {
    begin();
    PartnerStats& info = pcPartners[0].info;
    const int16_t worn[6] = {HELM, 0, HAND_A, HAND_B, ACCESSORY_A, ACCESSORY_C};
    memcpy(info.equip, worn, sizeof worn);
    info.status[0] = 5;     // the first lowered amount: attack
    info.stats[10] = 1500;  // speed beyond the box's 999
    info.stats[1] = 1234;   // TP, shown uncapped
    toStatusChoice();
    EXPECT_EQ("999", value(4));
    EXPECT_EQ("1234", FieldMenuScene::shown(task(), STATS_TP));
    EXPECT_EQ(6, valuePalette(0)) << "a lowered stat";
    // Every slot with every candidate leaves the slots and the bag as they were.
    int8_t counts[GAME_ITEM_COUNT], countsAfter[GAME_ITEM_COUNT];
    for (int id = 1; id < GAME_ITEM_COUNT; id++) counts[id] = *pcItemCountRef(id);
    const int32_t candidates[] = {-1, 0, HAND_A, HAND_B, TWO_HANDS, NOPE, HELM, ACCESSORY_A, ACCESSORY_B, ACCESSORY_C, ODD};
    for (int32_t slot = 0; slot < 6; slot++)
        for (int32_t item : candidates) {
            screen()->previewStats(screen(), slot, item);
            EXPECT_EQ(0, memcmp(worn, info.equip, sizeof worn)) << slot << " " << item;
            for (int id = 1; id < GAME_ITEM_COUNT; id++) countsAfter[id] = *pcItemCountRef(id);
            EXPECT_EQ(0, memcmp(counts + 1, countsAfter + 1, GAME_ITEM_COUNT - 1)) << slot << " " << item;
        }
    const struct {
        int32_t slot, item;
        int32_t index;  // the values box
        std::string shown;
        int32_t palette;
    } cases[] = {
        {2, TWO_HANDS, 0, "301", 1},      // both hands hold it: 106 - 5 + 200; was 106 - 5 + 70
        {2, TWO_HANDS, 1, "137", 5},      // the second hand's defence bonus goes
        {5, ACCESSORY_B, 2, "128", 1},    // the ring of group 3 in slot 4 goes: spirit +20 for +10
        {5, ACCESSORY_B, 3, "109", 5},    // and the wisdom ring it replaces
        {1, -1, 0, "171", 6},        // the remove entry on an empty slot: unchanged, lowered
        {0, -1, 1, "112", 5},        // without the helmet
        {4, ACCESSORY_B, 4, "999", 0},    // beyond 999, unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.item << " " << c.index);
        screen()->previewStats(screen(), c.slot, c.item);
        EXPECT_EQ(c.shown, value(c.index));
        EXPECT_EQ(c.palette, valuePalette(c.index));
    }
    screen()->previewStats(screen(), -1, 0);
    EXPECT_EQ("171", value(0));
    EXPECT_EQ(6, valuePalette(0));
    EXPECT_EQ(0, valuePalette(2)) << "slot -1 restores the plain values";
}

TEST_F(StatusScreenTest, EquipmentListEdges) {
    begin();
    toStatusChoice();
    toSlots();
    // Cancel and confirm on one frame in the slot choice close the panel.
    fm.lab.frame(PAD_CIRCLE | PAD_CROSS);
    fm.lab.frame();
    EXPECT_EQ(50, equipPanel()->task.substate);
    ASSERT_TRUE(until([&] { return inChoice(); }));
    toSlots();
    // Slot 1 has no held item of its kind: only the remove entry.
    toList(1);
    EquipPanel* p = equipPanel();
    EXPECT_EQ(1, p->count);
    EXPECT_EQ("m69", row(0));
    EXPECT_EQ("", row(1));
    EXPECT_EQ("m81", FieldMenuScene::shown(&p->task, EQUIP_HELP));
    EXPECT_EQ(nullptr, FieldMenuScene::child(&p->task, EQUIP_SCROLL_BAR));
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ(0, p->cursor);
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return p->task.substate == 3; }));
    // Slot 2: the kind line names each item's kind; a greyed item shows the
    // plain values.
    fm.lab.press(PAD_DOWN);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return p->task.substate == 15; }));
    const std::vector<int16_t> want = {-1, HAND_A, TWO_HANDS, HAND_B, NOPE};
    ASSERT_EQ(5, p->count);
    EXPECT_EQ(want, std::vector<int16_t>(p->items, p->items + 5));
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ("m67", FieldMenuScene::shown(&p->task, EQUIP_KIND));
    EXPECT_EQ("156", value(0));
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ("m80", FieldMenuScene::shown(&p->task, EQUIP_KIND));
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ("d61", FieldMenuScene::shown(&p->task, EQUIP_HELP));
    EXPECT_EQ("106", value(0));
    EXPECT_EQ(0, valuePalette(0));
    fm.lab.frame(PAD_CIRCLE);  // a greyed row: nothing happens
    fm.lab.frame();
    EXPECT_EQ(15, p->task.substate);
    EXPECT_EQ(0, pcPartners[0].info.equip[2]);
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return p->task.substate == 3; }));
    // Slot 4 with nine extra rings held: 13 entries.
    for (int i = 0; i < 9; i++) *pcItemCountRef(EXTRA + i) = 1;
    fm.lab.press(PAD_DOWN);
    fm.lab.press(PAD_DOWN);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return p->task.substate == 15; }));
    ASSERT_EQ(13, p->count);
    ScrollBar* bar = (ScrollBar*)FieldMenuScene::child(&p->task, EQUIP_SCROLL_BAR);
    ASSERT_NE(nullptr, bar);
    for (int i = 0; i < 7; i++) fm.lab.press(PAD_DOWN);
    EXPECT_EQ(7, p->cursor);
    EXPECT_EQ(0, p->scroll);
    fm.lab.sounds.clear();
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ(7, p->cursor);
    EXPECT_EQ(1, p->scroll) << "row 7 scrolls by one";
    EXPECT_EQ("i65", row(0)) << "the list shows from entry 1";
    fm.lab.frame(PAD_R1, 0, PAD_L1);  // page forward with page back held
    fm.lab.frame();
    EXPECT_EQ(1, p->scroll);
    fm.lab.press(PAD_R1);
    EXPECT_EQ(5, p->scroll) << "paging is clamped to the last 8 entries";
    // The thumb: (179 - 78) * 256 / 13 per entry, 8 entries long, at the
    // bottom for the last page.
    EXPECT_EQ(1988 * 8, bar->size);
    EXPECT_EQ(116, bar->y);
    fm.lab.press(PAD_L1);
    EXPECT_EQ(0, p->scroll);
    EXPECT_EQ(78, bar->y);
    EXPECT_EQ("111", value(4)) << "an extra ring under the cursor: speed + 1";
    EXPECT_EQ(1, valuePalette(4));
    // Cancel in the list brings the plain values back.
    fm.lab.frame(PAD_CROSS);
    fm.lab.frame();
    EXPECT_EQ("110", value(4));
    EXPECT_EQ(0, valuePalette(4));
    fm.lab.frame();
    EXPECT_EQ(nullptr, FieldMenuScene::child(&p->task, EQUIP_SCROLL_BAR)) << "the bar ends with the list";
}

TEST_F(StatusScreenTest, MemberChoiceHighlightsAndOpensTheChosenMember) {
    const struct {
        int members;
        uint16_t key;
        int32_t member;
        bool sound;
    } cases[] = {{1, PAD_DOWN, 0, false}, {1, PAD_UP, 0, false}, {3, PAD_DOWN, 1, true}, {3, PAD_UP, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members << " " << c.key);
        begin(c.members);
        ASSERT_TRUE(until([&] { return task() && task()->substate == STATS_MEMBER_CHOICE; }));
        fm.lab.sounds.clear();
        // A move and a confirm on one frame: the move wins.
        fm.lab.frame(c.key | PAD_CIRCLE);
        fm.lab.frame();
        EXPECT_EQ(c.member, screen()->member);
        EXPECT_EQ(c.sound, fm.soundPlayed(MENU_SOUND_MOVE));
        EXPECT_EQ(c.sound ? (int32_t)STATS_MEMBER_CHOICE : (int32_t)PATTERN_CLOSE, task()->substate);
        if (c.sound) {
            const qzktest::Drawn* highlight = fm.sprite(qzktest::SHEET_LAB, 30);
            ASSERT_NE(nullptr, highlight);
            EXPECT_EQ(17 + 46 * c.member, highlight->y);
            EXPECT_EQ(5, highlight->depth);
            fm.lab.frame(PAD_CIRCLE);
        }
        ASSERT_TRUE(until([&] { return inChoice(); }));
        EXPECT_EQ("P" + std::to_string(c.member), FieldMenuScene::shown(task(), STATS_PAGES));
        EXPECT_EQ(nullptr, fm.sprite(qzktest::SHEET_LAB, 30)) << "the highlight goes with the member choice";
        for (int32_t frame : {31, 33, 34, 35}) EXPECT_NE(nullptr, fm.sprite(qzktest::SHEET_LAB, frame)) << frame;
        fm.end();
    }
}

class VaskvolvePanelTest : public StatusScreenTest {
  protected:
    void beginForms() {
        begin();
        PartnerStats& info = pcPartners[0].info;
        info.entries[0] = PartnerEntry{FORM_A, 7, 0, 0, {0, 5, 0, 0, (int16_t)(0x8000 | 9), 0}};
        info.entries[1] = PartnerEntry{FORM_B, 3, 0, 0, {}};
        info.slots[0] = FORM_A;
        info.slots[1] = FORM_B;
        info.slots[2] = -1;
        base = pcPartnerRows[0] >= 0 ? pcVaskrelRef(pcPartnerRows[0]) : nullptr;
        if (base) base->skills[6] = 12;
        toStatusChoice();
        fm.lab.frame(PAD_CIRCLE);  // option 0
        ASSERT_TRUE(until([&] { return vaskPanel() && vaskPanel()->task.substate == 4; }));
    }
    Task* panel() const { return &vaskPanel()->task; }
    std::string shown(int32_t slot) const { return FieldMenuScene::shown(panel(), slot); }
    Cursor* listCursor() const { return (Cursor*)FieldMenuScene::child(panel(), VASK_LIST_CURSOR); }
    VaskrelData* base = nullptr;
};

TEST_F(VaskvolvePanelTest, SettingThenClearingTheBattleForm) {
    beginForms();
    EXPECT_EQ(2, vaskPanel()->slotCount);
    EXPECT_EQ("n10", shown(VASK_SLOTS));
    fm.lab.press(PAD_RIGHT);
    EXPECT_EQ(1, vaskPanel()->fromEntry);
    EXPECT_EQ("7", shown(VASK_SKILL_LEVEL));
    EXPECT_EQ("t5", shown(VASK_VALUES + 1));
    EXPECT_EQ(3, FieldMenuScene::palette(panel(), VASK_VALUES + 4)) << "flag 0x8000";
    const struct {
        std::string option;
        int32_t after;
        std::string message;
    } rounds[] = {{"m57", FORM_A, "m60"}, {"m58", 0, "m61"}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.option);
        fm.lab.frame(PAD_CIRCLE);
        ASSERT_TRUE(until([&] { return panel()->substate == 13; }));
        EXPECT_EQ(r.option, shown(VASK_OPTIONS));
        fm.lab.frame(PAD_CIRCLE);
        ASSERT_TRUE(until([&] { return panel()->substate == 29; }));
        EXPECT_EQ(r.after, pcPartners[0].battleVaskvolve);
        EXPECT_EQ(r.message, shown(VASK_HELP));
        EXPECT_EQ(-34, vaskPanel()->scroll.value) << "the form block glides up";
        fm.lab.frame(PAD_CIRCLE);
        ASSERT_TRUE(until([&] { return panel()->substate == 4; }));
        EXPECT_EQ(0, vaskPanel()->scroll.value);
        EXPECT_EQ(r.after ? 1 : 0, FieldMenuScene::palette(panel(), VASK_SLOTS)) << "the battle form is marked";
        EXPECT_EQ(0, vaskPanel()->fromEntry);
        fm.lab.press(PAD_RIGHT);
    }
    // The status screen marks the form too once the panel has gone.
    pcPartners[0].battleVaskvolve = FORM_B;
    fm.lab.frame(PAD_LEFT);
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return inChoice(); }));
    EXPECT_EQ(0, FieldMenuScene::palette(task(), STATS_SLOTS));
    EXPECT_EQ(1, FieldMenuScene::palette(task(), STATS_SLOTS + 1));
}

TEST_F(VaskvolvePanelTest, TechniquePages) {
    beginForms();
    // The form's page: techniques on rows 1 and 4 only.
    fm.lab.press(PAD_RIGHT);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 13; }));
    fm.lab.press(PAD_DOWN);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 44; }));
    EXPECT_EQ(2, vaskPanel()->techCount);
    EXPECT_EQ(1, vaskPanel()->tech);
    EXPECT_EQ(136 + 14 - 34, listCursor()->y);
    EXPECT_EQ("e5", shown(VASK_HELP));
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ(4, vaskPanel()->tech);
    EXPECT_EQ("e9", shown(VASK_HELP)) << "the id in the low 13 bits";
    fm.lab.sounds.clear();
    fm.lab.press(PAD_DOWN);
    EXPECT_EQ(4, vaskPanel()->tech);
    EXPECT_FALSE(fm.soundPlayed(MENU_SOUND_CURSOR));
    fm.lab.press(PAD_UP);
    EXPECT_EQ(1, vaskPanel()->tech);
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return panel()->substate == 13; }));
    EXPECT_EQ(1, vaskPanel()->option) << "back on the question's option 1";
    EXPECT_EQ(0, vaskPanel()->scroll.value);
    // A form without techniques.
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return panel()->substate == 4; }));
    fm.lab.press(PAD_DOWN);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 13; }));
    fm.lab.frame(PAD_CIRCLE);  // still on option 1
    ASSERT_TRUE(until([&] { return panel()->substate == 44; }));
    EXPECT_EQ(0, vaskPanel()->techCount);
    EXPECT_EQ("m62", shown(VASK_HELP));
    EXPECT_FALSE(listCursor()->visible);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 13; }));
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return panel()->substate == 4; }));
    // The base form's page on row 5.
    fm.lab.press(PAD_LEFT);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 64; }));
    EXPECT_EQ(5, vaskPanel()->tech);
    EXPECT_EQ(206 - 34, listCursor()->y);
    ASSERT_NE(nullptr, base);
    EXPECT_EQ("e12", shown(VASK_HELP));
    EXPECT_EQ("m3", shown(VASK_MP_LABEL));
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return panel()->substate == 4; }));
    EXPECT_EQ(0, vaskPanel()->fromEntry) << "back on the partner's name";
}

// The battle form chosen on the panel by pad is the one the leader fights in
// when a battle follows; nothing between the two is set by hand.
class BattleFormMainLoop : public VaskvolvePanelTest {
  protected:
    void TearDown() override {
        if (ROOT_TASK) TASK_REGISTRY.funcs.kill(ROOT_TASK);
        ROOT_TASK = nullptr;
        GFX.funcs.freePrimBuffers();
        VaskvolvePanelTest::TearDown();
        qzktest::resetBattleRecords();
    }
    // The normal battle's files beside the menu's, and one enemy.
    void serveBattle() {
        ::ServedFiles* served = fm.lab.served;
        served->files[BATTLE_TABLE_FILE] = qzktest::battleFile(QZK_SOURCE_DIR, "table463.bin");
        served->files[FIGHTERS_FILE] = qzktest::battleFile(QZK_SOURCE_DIR, "fighters460.bin");
        ASSERT_FALSE(served->files[BATTLE_TABLE_FILE].empty());
        ASSERT_FALSE(served->files[FIGHTERS_FILE].empty());
        qzktest::serveNormalBattleFiles(served);
        qzktest::resetBattleRecords();
        BATTLE_SETUP.enemies[0] = {60, 10, 80, 12, 16};
    }
};

TEST_F(BattleFormMainLoop, TheFormSetOnThePanelIsTheLeadersFormInTheNextBattle) {
    beginForms();
    // The second slot's form, so that neither the first slot nor the base
    // form passes by chance.
    fm.lab.press(PAD_RIGHT);
    fm.lab.press(PAD_DOWN);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 13; }));
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 29; }));
    ASSERT_EQ(FORM_B, pcPartners[0].battleVaskvolve);
    fm.lab.frame(PAD_CIRCLE);
    ASSERT_TRUE(until([&] { return panel()->substate == 4; }));
    fm.lab.frame(PAD_CROSS);
    ASSERT_TRUE(until([&] { return inChoice(); }));

    ASSERT_NO_FATAL_FAILURE(serveBattle());
    GAME.funcs.requestMode(0x0600, 0);
    const BattleFighter& leader = FIGHTSTG_battle.state.fighters[0][0];
    ASSERT_TRUE(until([&] { return GAME.mode == 0x0600 && leader.id != 0; }, 400)) << "the battle never placed its fighters";
    EXPECT_EQ(FORM_B, leader.id);
    Models* slots = battleModels();
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(FORM_B, slots->getFighter(slots, SIDE_PLAYER)) << "the leader's model is the form's";
    EXPECT_EQ(FORM_B, pcPartners[0].battleVaskvolve) << "the battle keeps the choice";
}

}  // namespace
