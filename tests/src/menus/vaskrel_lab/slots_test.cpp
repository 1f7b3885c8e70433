// The vaskvolve slot service in the running lab: the option page, the entry
// list of the slotted forms, the entry panel and the skill panel.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "fixtures/menus/lab_scene.h"
#include "pc/ext_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "lab_states.h"

using qzktest::Drawn;
using qzktest::LabScene;
using qzktest::setPartner;

namespace {

// Substates of three different tasks: the slot screen, the entry panel and the skill panel.
// PANEL_GRID and SKILL_CHOOSE are both 1, so a value means something only together with the record
// passed to running().
enum { SLOT_CHOICE = 2, SLOT_LIST_INPUT = 41, PANEL_GRID = 1, PANEL_CHOICE = 4, SKILL_CHOOSE = 1 };

// Partner 4 owns forms 100.. (creature rows 0.., named "n0".., levels 20..);
// `slots` fills its raw slots.
void formsPartner(int32_t forms, int16_t a, int16_t b, int16_t c, int32_t battle) {
    setPartner(4, true);
    Partner& p = pcPartners[4];
    // Six forms give ids 100 to 105 with levels 20 to 25.
    for (int i = 0; i < forms; i++) {
        p.info.entries[i].id = (int16_t)(100 + i);
        p.info.entries[i].level = (int8_t)(20 + i);
    }
    // The slots are stored as given, with no check that the partner owns the forms, so a test can
    // pass 0 or -1 for an empty slot. A battle form of 0 means none.
    p.info.slots[0] = a;
    p.info.slots[1] = b;
    p.info.slots[2] = c;
    p.battleVaskvolve = battle;
    // Partner 4 is alone in the party, so the helpers can confirm the first member without moving
    // the cursor.
    GAME.party[0] = 4;
    GAME.party[1] = GAME.party[2] = -1;
}

class LabSlots : public ::testing::Test {
  protected:
    void SetUp() override { scene.begin(); }
    void TearDown() override { scene.end(); }
    // `record` may still be missing (null) while the screens open.
    template <class Record>
    bool running(Record* record, int32_t substate) {
        return record && record->task.state == TASK_RUNNING && record->task.substate == substate;
    }
    LabSlotScreen* slots() { return (LabSlotScreen*)scene.screen(); }
    // Gives null while no slot screen is open. The three casts below pass that null on, and
    // running() then answers false, so a wait can start before the child exists.
    Task* child(int slot) { return slots() ? slots()->task.children[slot] : nullptr; }
    LabEntryList* list() { return (LabEntryList*)child(LAB_SLOT_ENTRY_LIST); }
    LabEntryPanel* panel() { return (LabEntryPanel*)child(LAB_SLOT_ENTRY_PANEL); }
    LabSkillPanel* skills() { return (LabSkillPanel*)child(LAB_SLOT_SKILLS); }
    // To the slot screen's option page, with `option` under the cursor.
    void toOptions(int32_t option) {
        ASSERT_TRUE(scene.until([&] { return running(scene.menu(), MENU_OPTION_CHOICE); }));
        scene.press(LAB_DOWN);
        scene.press(LAB_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return running(scene.menu(), MENU_MEMBER_CHOICE); }));
        scene.press(LAB_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return running(slots(), SLOT_CHOICE); }));
        // Only options 0 and 1 are meant: anything but zero presses down once, and the ASSERT
        // catches the rest.
        if (option) scene.press(LAB_DOWN);
        ASSERT_EQ(option, slots()->choice);
    }
    // From the option page to the entry list of the slotted forms, on `row`.
    void toList(int32_t option, int32_t row) {
        toOptions(option);
        scene.press(LAB_CONFIRM);
        waitList();
        for (int i = 0; i < row; i++) scene.press(LAB_DOWN);
    }
    void waitList() {
        // Both tasks must be ready, the slot screen waiting on its list and the list itself taking
        // input, before a press is sent.
        ASSERT_TRUE(scene.until([&] { return running(slots(), SLOT_LIST_INPUT) && running(list(), LIST_INPUT); }));
    }
    void toPanel(int32_t row) {
        // Option 0 is the one that replaces a slot's form; option 1 leads to the skills instead.
        toList(0, row);
        scene.press(LAB_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return running(panel(), PANEL_GRID); }));
    }
    size_t soundCount(int32_t code) { return (size_t)std::count(scene.sounds.begin(), scene.sounds.end(), code); }
    // Leaving out the depth, or passing a negative one, accepts a sprite at any depth.
    bool drew(int32_t sheet, int32_t frame, int32_t x, int32_t y, int32_t depth = -1) {
        for (const Drawn& d : scene.drawn)
            if (d.sheet == sheet && d.frame == frame && d.x == x && d.y == y && (depth < 0 || d.depth == depth)) return true;
        return false;
    }
    static std::string shown(Task* w) { return LabScene::shown(w); }
    LabScene scene;
};

TEST_F(LabSlots, OptionsAreRefusedWithoutEnoughForms) {
    // Three forms and a free third slot: the first option is still refused, so it goes by the
    // number of forms and not by the free slot.
    formsPartner(3, 100, 101, 0, 0);
    pcPartners[4].info.stats[6] = 1200;  // capped in the list
    pcPartners[4].info.status[1] = 2;    // a lowered amount marks stat 1
    toOptions(0);
    EXPECT_EQ("t1", shown(child(LAB_SLOT_TITLE)));
    EXPECT_EQ("t33", shown(child(LAB_SLOT_OPTIONS)));
    EXPECT_EQ("t34", shown(child(LAB_SLOT_OPTIONS + 1)));
    EXPECT_EQ("n0", shown(child(LAB_SLOT_NAMES)));
    EXPECT_EQ("n1", shown(child(LAB_SLOT_NAMES + 1)));
    EXPECT_EQ("", shown(child(LAB_SLOT_NAMES + 2)));
    // The first list window shows stat 6, where 1200 is cut to 999.
    EXPECT_EQ("999", shown(child(LAB_SLOT_LIST)));
    EXPECT_EQ(6, LabScene::palette(child(LAB_SLOT_LIST + 1)));
    EXPECT_EQ(0, LabScene::palette(child(LAB_SLOT_LIST + 2)));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 35, 146, 108, 6));
    // Three forms cannot fill slots: text 36, then back to the options.
    scene.press(LAB_CONFIRM);
    // Substate 31 is the message waiting for a confirm over the option page. The cursor is hidden
    // until it closes.
    ASSERT_TRUE(scene.until([&] { return slots()->task.substate == 31; }, 40));
    EXPECT_EQ("t36", shown(child(LAB_SLOT_MESSAGE)));
    EXPECT_EQ(5, ((TextWindow*)child(LAB_SLOT_MESSAGE))->depth);
    EXPECT_FALSE(((Cursor*)child(LAB_SLOT_CURSOR))->visible);
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 37, 146, 176));
    size_t confirms = soundCount(MENU_SOUND_CONFIRM);
    scene.press(LAB_CONFIRM);
    EXPECT_EQ(confirms + 1, soundCount(MENU_SOUND_CONFIRM));
    ASSERT_TRUE(scene.until([&] { return running(slots(), SLOT_CHOICE); }, 40));
    EXPECT_EQ("", shown(child(LAB_SLOT_MESSAGE)));
    EXPECT_TRUE(((Cursor*)child(LAB_SLOT_CURSOR))->visible);
    // Cancel on the options ends the screen.
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !scene.screen() && running(scene.menu(), MENU_MEMBER_CHOICE); }));
}

TEST_F(LabSlots, APartnerWithoutFormsHasNoSkillsToMark) {
    formsPartner(0, 0, 0, 0, 0);
    toOptions(1);
    // With no slotted form the first name window holds text 27 in place of a name.
    EXPECT_EQ("t27", shown(child(LAB_SLOT_NAMES)));
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return slots()->task.substate == 31; }, 40));
    EXPECT_EQ("t37", shown(child(LAB_SLOT_MESSAGE)));
}

TEST_F(LabSlots, AFormReplacingAnotherThanTheBattleFormIsWrittenAtOnce) {
    // The battle form 101 is in slot 1 and the test edits slot 2, so no new battle form has to be
    // chosen.
    formsPartner(6, 100, 101, 102, 101);
    toList(0, 2);
    EXPECT_EQ("n2", shown(list()->task.children[LAB_LIST_OPTIONS + 2]));
    // Palette 1 marks the battle form's row in the list.
    EXPECT_EQ(1, LabScene::palette(list()->task.children[LAB_LIST_OPTIONS + 1]));
    scene.press(LAB_CONFIRM);
    // The main menu's portrait clears away before the panel opens.
    ASSERT_TRUE(scene.until([&] { return running(panel(), PANEL_GRID); }));
    EXPECT_EQ(0, scene.menu()->panels[3].level);
    EXPECT_EQ(2, panel()->slot);
    Task** w = panel()->task.children;
    const char* names[6] = {"n0", "n1", "n2", "n3", "n4", "n5"};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(names[i], shown(w[LAB_PANEL_ENTRIES + i])) << i;
        // The grid shows the forms in entry order, and the three that sit in a slot take palette
        // 7.
        EXPECT_EQ(i < 3 ? 7 : 0, LabScene::palette(w[LAB_PANEL_ENTRIES + i])) << i;
    }
    EXPECT_EQ("", shown(w[LAB_PANEL_ENTRIES + 6]));
    EXPECT_EQ("n0", shown(w[LAB_PANEL_NAME]));
    // Value 13 is the level, 20 for form 100.
    EXPECT_EQ("20", shown(w[LAB_PANEL_VALUES + 13]));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 62, 24, 22));
    // Cells step 133 across and 14 down. Six forms fill rows 0 to 2, so the right cell of row 3
    // has nothing drawn.
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 62, 24 + 133, 22 + 14 * 3));
    // Forms in a slot, this slot's included, are refused.
    size_t cancels = soundCount(MENU_SOUND_CANCEL);
    scene.press(LAB_CONFIRM);
    // The grid has two columns and a form's index is row * 2 + col, so down goes from form 100 to
    // 102, the one already in the slot being edited.
    scene.press(LAB_DOWN);
    EXPECT_EQ("n2", shown(w[LAB_PANEL_NAME]));
    scene.press(LAB_CONFIRM);
    EXPECT_EQ(cancels + 2, soundCount(MENU_SOUND_CANCEL));
    EXPECT_EQ(102, pcPartners[4].info.slots[2]);
    scene.press(LAB_RIGHT);
    EXPECT_EQ("n3", shown(w[LAB_PANEL_NAME]));
    scene.press(LAB_CONFIRM);
    // Written on the confirm itself, before the panel has closed, and the battle form is left
    // alone.
    EXPECT_EQ(103, pcPartners[4].info.slots[2]);
    EXPECT_EQ(101, pcPartners[4].battleVaskvolve);
    // The panel closes at once and the list reopens on the slot just edited.
    ASSERT_TRUE(scene.until([&] { return !panel() && list() && running(list(), LIST_INPUT); }));
    EXPECT_EQ(2, list()->cursor);
    EXPECT_EQ("n3", shown(list()->task.children[LAB_LIST_OPTIONS + 2]));
    ASSERT_TRUE(scene.until([&] { return scene.menu()->panels[3].level == PANEL_LEVEL_MAX; }, 40));
    // Cancel closes the list and the option page comes back.
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return running(slots(), SLOT_CHOICE); }));
    // The option page shows the new form's name, so its windows were filled again after the edit.
    EXPECT_EQ("n3", shown(child(LAB_SLOT_NAMES + 2)));
}

TEST_F(LabSlots, ReplacingTheBattleFormAsksForANewOne) {
    formsPartner(6, 100, 101, 102, 101);
    // Row 1 holds 101, the battle form, which is what brings up the second choice.
    toPanel(1);
    Task** w = panel()->task.children;
    for (int i = 0; i < 2; i++) scene.press(LAB_DOWN);  // form 104
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(panel(), PANEL_CHOICE); }));
    // The slots are written before the choice.
    EXPECT_EQ(104, pcPartners[4].info.slots[1]);
    // The grid's cursor turns to palette 7 while the option box has the input.
    EXPECT_EQ(7, ((Cursor*)w[LAB_PANEL_CURSOR])->palette);
    // The options are the three slots in order, with the new form 104 already in its place, and
    // text 44 for none as the fourth.
    EXPECT_EQ("n0", shown(w[LAB_PANEL_OPTIONS]));
    EXPECT_EQ("n4", shown(w[LAB_PANEL_OPTIONS + 1]));
    EXPECT_EQ("n2", shown(w[LAB_PANEL_OPTIONS + 2]));
    EXPECT_EQ("t44", shown(w[LAB_PANEL_OPTIONS + 3]));
    EXPECT_EQ("t43", shown(w[LAB_PANEL_HELP]));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 44, 149, 124, 4));
    scene.press(LAB_CANCEL);
    // Cancel counts as choosing none: the battle form becomes 0, while the replaced slot keeps
    // 104.
    EXPECT_EQ(0, pcPartners[4].battleVaskvolve);
    ASSERT_TRUE(scene.until([&] { return !panel() && list(); }));

    // Once more with a battle form: the option picked becomes it.
    pcPartners[4].battleVaskvolve = 104;
    // The list reopens on row 1, the slot just edited, so a confirm alone opens the panel for the
    // same slot.
    waitList();
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(panel(), PANEL_GRID); }));
    for (int i = 0; i < 2; i++) scene.press(LAB_DOWN);
    scene.press(LAB_RIGHT);  // form 105
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(panel(), PANEL_CHOICE); }));
    scene.press(LAB_DOWN);
    scene.press(LAB_DOWN);
    // The choice starts on option 0, so two downs reach slot 2 and its form 102.
    EXPECT_EQ(2, panel()->option);
    scene.press(LAB_CONFIRM);
    EXPECT_EQ(102, pcPartners[4].battleVaskvolve);
    EXPECT_EQ(105, pcPartners[4].info.slots[1]);
}

// A save whose other slots are empty offers only the filled slot and "none":
// no name is looked up for an empty slot and it is never chosen.
TEST_F(LabSlots, TheBattleFormChoiceSkipsEmptySlots) {
    // Both kinds of empty slot are used, 0 and -1. The battle form sits in slot 0, so replacing it
    // brings up the choice.
    formsPartner(5, 100, 0, -1, 100);
    toPanel(0);
    scene.press(LAB_DOWN);
    scene.press(LAB_RIGHT);  // form 103
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(panel(), PANEL_CHOICE); }));
    Task** w = panel()->task.children;
    EXPECT_EQ("n3", shown(w[LAB_PANEL_OPTIONS]));
    EXPECT_EQ("", shown(w[LAB_PANEL_OPTIONS + 1]));
    EXPECT_EQ("", shown(w[LAB_PANEL_OPTIONS + 2]));
    scene.press(LAB_DOWN);
    // One press goes from option 0 to option 3 over the two empty ones, and up takes the same way
    // back.
    EXPECT_EQ(3, panel()->option);
    scene.press(LAB_UP);
    EXPECT_EQ(0, panel()->option);
    scene.press(LAB_CONFIRM);
    EXPECT_EQ(103, pcPartners[4].battleVaskvolve);
}

TEST_F(LabSlots, TheGridPagesOnlyPastTenFormsAndKeepsToFilledCells) {
    // The grid shows five rows of two. R1 moves a page but stops at the last full view: 15 forms
    // make 8 rows, so the scroll ends at 8 - 5 = 3, and 11 forms make 6 rows and end at 1. Ten
    // forms fit without scrolling.
    struct Case {
        int32_t forms;
        int32_t scrollAfterR1;
    } cases[] = {{11, 1}, {10, 0}, {15, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forms);
        // SetUp has already begun a scene, so it is ended first; each case then starts from a
        // fresh one.
        scene.end();
        scene.begin();
        formsPartner(c.forms, 100, 101, 102, 0);
        toPanel(0);
        size_t moves = soundCount(MENU_SOUND_CURSOR);
        scene.press(LAB_R1);
        EXPECT_EQ(c.scrollAfterR1, panel()->scroll);
        // panel()->row is the row within the view, so the row in the whole grid is scroll + row.
        EXPECT_EQ(0, panel()->row);
        // A page key that cannot move the grid makes no sound.
        EXPECT_EQ(moves + (c.scrollAfterR1 ? 1 : 0), soundCount(MENU_SOUND_CURSOR));
        scene.press(LAB_L1);
        EXPECT_EQ(0, panel()->scroll);
        // Down to the last row: the grid scrolls once the cursor is on row 4.
        for (int i = 0; i < 10; i++) scene.press(LAB_DOWN);
        // Half the forms, rounded up: 15 - 7 = 8. The ten downs above are more than the longest
        // grid needs, so the extra presses also test the stop at its end.
        int32_t rows = c.forms - c.forms / 2;
        EXPECT_EQ(rows - 1, panel()->scroll + panel()->row);
        EXPECT_EQ(rows > 5 ? rows - 5 : 0, panel()->scroll);
    }
}

TEST_F(LabSlots, AnOddGridKeepsTheCursorOnTheLastLeftCell) {
    formsPartner(5, 100, 101, 102, 0);
    toPanel(0);
    scene.press(LAB_DOWN);
    scene.press(LAB_RIGHT);
    EXPECT_EQ(1, panel()->col);
    scene.press(LAB_DOWN);  // row 2 holds form 104 on the left only
    EXPECT_EQ(2, panel()->row);
    // The column falls back to 0 because the cell under form 103 is empty.
    EXPECT_EQ(0, panel()->col);
    EXPECT_EQ("n4", shown(panel()->task.children[LAB_PANEL_NAME]));
    size_t moves = soundCount(MENU_SOUND_CURSOR);
    scene.press(LAB_RIGHT);
    scene.press(LAB_DOWN);
    EXPECT_EQ(0, panel()->col);
    EXPECT_EQ(2, panel()->row);
    // No cell lies to the right and no row below, so neither press moves the cursor or makes a
    // sound.
    EXPECT_EQ(moves, soundCount(MENU_SOUND_CURSOR));
    // Cancel leaves the slot as it was.
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !panel() && list(); }));
    EXPECT_EQ(100, pcPartners[4].info.slots[0]);
}

TEST_F(LabSlots, SkillMarksReachThePartnerOnlyOnLeaving) {
    formsPartner(4, 100, 101, 0, 0);
    PartnerEntry& e = pcPartners[4].info.entries[0];
    // The low bits hold the skill number. Bit 0x2000 is learned, 0x4000 is marked and 0x8000 bars
    // a skill from being marked. The values with the top bit set need the cast to fit an int16_t.
    const int16_t given[6] = {0x6000 | 1, 0x6000 | 2, (int16_t)(0xE000 | 3), 0x2000 | 4, 5, (int16_t)(0xA000 | 6)};
    std::copy(given, given + 6, e.skills);
    // Tech row 3 belongs to skill 4, one less than its number. The table is not part of the
    // partner, so the test sets the value back to 0 at its end.
    pcTechRef(3)->mp = 42;
    toList(1, 0);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(skills(), SKILL_CHOOSE); }));
    Task** w = skills()->task.children;
    EXPECT_EQ("n0", shown(w[LAB_SKILL_NAME]));
    EXPECT_EQ("t16", shown(w[LAB_SKILL_LEARNED_LABEL]));
    // Counts the marked skills, not the learned ones: five have the learned bit but only three are
    // marked.
    EXPECT_EQ("3", shown(w[LAB_SKILL_LEARNED]));
    EXPECT_EQ("t38", shown(w[LAB_SKILL_MESSAGE]));
    const char* states[6] = {"t17", "t17", "t17", "t18", "t18", "t18"};
    // Marked skills take palette 4, whether barred or not. Among the unmarked, 0 is free to mark,
    // 7 is not learned and 3 is barred.
    const int32_t palettes[6] = {4, 4, 4, 0, 7, 3};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ("s" + std::to_string(i + 1), shown(w[LAB_SKILL_LEFT + i]));
        EXPECT_EQ(states[i], shown(w[LAB_SKILL_RIGHT + i]));
        EXPECT_EQ(palettes[i], LabScene::palette(w[LAB_SKILL_LEFT + i])) << i;
    }
    EXPECT_EQ("d1", shown(w[LAB_SKILL_HELP]));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 40, 70, 65, 2));
    // A fourth mark, an unlearned skill and a locked one are refused.
    struct Refusal {
        int32_t downs;
        const char* text;
    } refusals[] = {{3, "t9"}, {1, "t10"}, {1, "t11"}};
    for (const Refusal& r : refusals) {
        // The downs add up, since the cursor stays where it was after each refusal: skills 4, 5
        // and 6 in turn.
        for (int i = 0; i < r.downs; i++) scene.press(LAB_DOWN);
        scene.press(LAB_CONFIRM);
        EXPECT_EQ(r.text, shown(w[LAB_SKILL_MESSAGE]));
        EXPECT_EQ(7, ((Cursor*)w[LAB_SKILL_CURSOR])->palette);
        scene.press(LAB_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return running(skills(), SKILL_CHOOSE); }, 10));
        EXPECT_EQ("t38", shown(w[LAB_SKILL_MESSAGE]));
    }
    EXPECT_EQ("d6", shown(w[LAB_SKILL_HELP]));
    // A marked skill that cannot be marked asks to be unmarked; no and
    // cancel change nothing.
    for (int i = 0; i < 3; i++) scene.press(LAB_UP);
    EXPECT_EQ(2, skills()->cursor);
    // Two ways to say no: move to the second answer and confirm, or cancel the question outright.
    for (uint16_t leave : {LAB_DOWN, LAB_CANCEL}) {
        scene.press(LAB_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return skills()->task.substate == 11; }, 30));
        EXPECT_EQ("t7", shown(w[LAB_SKILL_MESSAGE]));
        EXPECT_EQ("t12", shown(w[LAB_SKILL_YES]));
        EXPECT_EQ("t13", shown(w[LAB_SKILL_NO]));
        if (leave == LAB_DOWN) {
            scene.press(LAB_DOWN);
            EXPECT_EQ(1, skills()->choice);
            scene.press(LAB_CONFIRM);
        } else {
            scene.press(LAB_CANCEL);
        }
        ASSERT_TRUE(scene.until([&] { return running(skills(), SKILL_CHOOSE); }, 30));
        EXPECT_EQ("3", shown(w[LAB_SKILL_LEARNED]));
    }
    // The question opens on yes, so a second confirm removes the mark.
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return skills()->task.substate == 11; }, 30));
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(skills(), SKILL_CHOOSE); }, 30));
    EXPECT_EQ("2", shown(w[LAB_SKILL_LEARNED]));
    EXPECT_EQ("t18", shown(w[LAB_SKILL_RIGHT + 2]));
    // The panel works on its own copy: its count has dropped to 2 while the partner's entry still
    // holds the old value.
    EXPECT_EQ(given[2], e.skills[2]);  // not yet written
    // Now the fourth learned skill can be marked.
    scene.press(LAB_DOWN);
    EXPECT_EQ("42", shown(w[LAB_SKILL_MP]));
    scene.press(LAB_CONFIRM);
    // Substate 21 is the notice that the skill was marked; it takes a confirm to go back to the
    // skills.
    ASSERT_TRUE(scene.until([&] { return skills()->task.substate == 21; }, 30));
    EXPECT_EQ("t8", shown(w[LAB_SKILL_MESSAGE]));
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return running(skills(), SKILL_CHOOSE); }, 30));
    EXPECT_EQ("3", shown(w[LAB_SKILL_LEARNED]));
    EXPECT_EQ(given[3], e.skills[3]);
    scene.press(LAB_CANCEL);
    ASSERT_TRUE(scene.until([&] { return !skills() && list() && running(list(), LIST_INPUT); }));
    // Leaving writes the marks back. The third skill loses only 0x4000, going from 0xE000 to
    // 0xA000, and the fourth gains it, from 0x2000 to 0x6000; the other bits stay as they were.
    EXPECT_EQ((int16_t)(0xA000 | 3), e.skills[2]);
    EXPECT_EQ(0x6000 | 4, e.skills[3]);
    EXPECT_EQ(given[5], e.skills[5]);
    EXPECT_EQ(0, list()->cursor);
    pcTechRef(3)->mp = 0;
}

TEST_F(LabSlots, AFormWithoutSkillsIsToldOverTheList) {
    formsPartner(4, 100, 101, 0, 0);
    // Only form 100 gets a skill, so the list has one row that is refused and one that opens.
    pcPartners[4].info.entries[0].skills[0] = 0x2000 | 1;
    toList(1, 1);
    scene.press(LAB_CONFIRM);
    // Substate 51 is the message over the list, as 31 is over the option page. The text is at
    // depth 0 here instead of 5.
    ASSERT_TRUE(scene.until([&] { return slots()->task.substate == 51; }, 40));
    EXPECT_EQ("t37", shown(child(LAB_SLOT_MESSAGE)));
    EXPECT_EQ(0, ((TextWindow*)child(LAB_SLOT_MESSAGE))->depth);
    // The list stays open but held while the message is up, so the confirm that closes the message
    // does not also pick a row.
    EXPECT_EQ(LAB_LIST_HELD, list()->task.substate);
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 37, 146, 176, 1));
    scene.press(LAB_CONFIRM);
    waitList();
    // The list takes input again on the row it was left on.
    EXPECT_EQ(1, list()->cursor);
    EXPECT_EQ("", shown(child(LAB_SLOT_MESSAGE)));
    // The first slot's form has a skill: its panel opens.
    scene.press(LAB_UP);
    scene.press(LAB_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return skills() && running(skills(), SKILL_CHOOSE); }));
    EXPECT_EQ(0, skills()->slot);
}

}  // namespace
