// The player turn controller and its menus run frame by frame over a packet
// layer 4101, served sheets and naming text files, with a scripted pressed
// word on pad 0: what each menu shows, what it takes, what it refuses, and
// what the controller leaves for the turn loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/content.h"
#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/party.h"
#include "engine/sound.h"
#include "fixtures/text/font_fixture.h"
#include "pc/ext_tables.h"
#include "pc/partner_registry.h"
#include "src/battle/battle_mode/menu_env.h"
#include "src/battle/normal_battle/normal_battle_env.h"

namespace {

using namespace qzktest;

// The word stays set until a test changes it, so a button left here counts as a fresh press on
// each frame that runs. press() clears it after one frame for that reason.
uint16_t pressedWord = 0;
std::vector<int32_t> sounds;
// Pads other than 0 read as idle, so a menu that looked at the wrong pad would see no input and
// fail the test.
uint16_t pressed(int32_t pad) { return pad == 0 ? pressedWord : 0; }
uint16_t none(int32_t) { return 0; }
int16_t noteSound(int32_t code) {
    sounds.push_back(code);
    return 0;
}

// Corners and colours are copied out of the caller's arrays, so a test can still read them after
// the drawing call has returned.
struct Quad {
    ScreenXY xy[4];
    CVECTOR colors[4];
};
std::vector<Quad> quads;
void recordQuad(int32_t, int32_t, const ScreenXY* xy, const CVECTOR* colors) {
    Quad q;
    for (int i = 0; i < 4; i++) q.xy[i] = xy[i], q.colors[i] = colors[i];
    quads.push_back(q);
}

// The scripted outcome of the confusion roll, whatever argument the controller passes: 0 lets a
// confused row go through, 1 makes the confusion win.
int32_t confusionWins = 0;
int32_t testConfusion(uint8_t) { return confusionWins; }

// The switch-in menu's first choice window: after the two cursors, the two
// info panels and the four form names.
constexpr int kChoices = 8;

// Bits of the pressed word. In these menus U and D move between rows, and PREV and NEXT turn
// pages.
enum { PAD_U = 0x10, PAD_D = 0x40, PAD_PREV = 0x400, PAD_NEXT = 0x800, PAD_OK = 0x2000, PAD_BACK = 0x4000 };

// Base fixture for the menu tests. It swaps the pad, sound, quad drawing and confusion hooks for
// recorders and scripts, and keeps a list of tasks that frame() runs and TearDown() kills.
class BattleMenus : public NormalBattleEnv {
  protected:
    // The parent's setup comes first, because the fighters edited at the end belong to the battle
    // state it prepares. The layer has to exist before a menu draws, and the old hooks are saved
    // before they are replaced.
    void SetUp() override {
        NormalBattleEnv::SetUp();
        ASSERT_EQ(installFontFixture(), 0);
        serveMenuFiles(served);
        layer = packetTestLayer(BATTLE_MENU_LAYER);
        ASSERT_NE(layer, nullptr);
        GFX.time = 1000;
        GFX.frameTime = 1;
        // A positional list: the order has to match the members of Saved, which are pressed,
        // repeated, play, quad and confusion. The two pad hooks have the same signature, so
        // swapping them would compile unnoticed.
        saved = {PAD.getPressed, PAD.getRepeated, SOUND.playSound, FIGHTSTG_battle.drawQuad,
                 FIGHTSTG_battleFuncs.testConfusion};
        PAD.getPressed = pressed;
        // No repeats are reported, so a cursor moves one row per press() however many frames a
        // test runs.
        PAD.getRepeated = none;
        SOUND.playSound = noteSound;
        FIGHTSTG_battle.drawQuad = recordQuad;
        FIGHTSTG_battleFuncs.testConfusion = testConfusion;
        pressedWord = 0;
        sounds.clear();
        quads.clear();
        // Partner 0 fights in its base form with 40 MP.
        GAME.party[1] = GAME.party[2] = -1;
        BattleFighter& f = FIGHTSTG_battle.state.fighters[0][0];
        f.id = (int16_t)battleBaseForm(0);
        f.hp = f.maxHp = 100;
        f.mp = f.maxMp = 40;
        enemy(0, 60, 10, 80, 16);
    }
    void TearDown() override {
        // Tasks are killed while the replaced hooks and the packet layer still exist, since ending
        // a task can run its own clean-up, as the cursor and the partner view do.
        for (Task*& t : owned)
            if (t) TASK_REGISTRY.funcs.kill(t);
        owned.clear();
        PAD.getPressed = saved.pressed;
        PAD.getRepeated = saved.repeated;
        SOUND.playSound = saved.play;
        FIGHTSTG_battle.drawQuad = saved.quad;
        FIGHTSTG_battleFuncs.testConfusion = saved.confusion;
        // The cursor installs itself in this global hook. Clearing it keeps a pointer to a dead
        // cursor from reaching the next test.
        GFX.vsyncFunc = nullptr;
        GFX.vsyncArg = nullptr;
        packetTestTearDown();
        NormalBattleEnv::TearDown();
    }

    // Tasks run in the order they were added. A test that kills one by hand must null or clear its
    // entry, or frame() and TearDown() would use a freed task.
    Task* own(Task* t) {
        owned.push_back(t);
        return t;
    }
    // One frame of every owned task; what was drawn stays readable until the next.
    void frame() {
        // The previous frame's packets are closed off here, at the start. Checks on drawn frames
        // therefore belong after frame() and before the next call.
        packetTestEndFrame(layer);
        GFX.time++;
        // The pointer returned by the run replaces the entry, and null entries are skipped from
        // then on.
        for (Task*& t : owned)
            if (t) t = hostRunTaskOnce(t);
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) frame();
    }
    // A fresh press for one frame, then a frame without.
    void press(uint16_t bits) {
        // Two frames pass per call: the first sees the button, the second sees none. A menu that
        // closes on the button may already be gone on return, so read its result variable and not
        // its fields.
        pressedWord = bits;
        frame();
        pressedWord = 0;
        frame();
    }
    // Counts since the start of the test or the last sounds.clear().
    int count(int32_t sound) const {
        int n = 0;
        for (int32_t s : sounds) n += s == sound;
        return n;
    }

    // One frame runs before the controller is handed back, so its first step is done before a test
    // changes the step.
    PlayerTurn* controller() {
        PlayerTurn* t = (PlayerTurn*)own(FIGHTSTG_startPlayerTurn());
        frame();
        return t;
    }
    Task* child(PlayerTurn* t, int slot) { return t->task.children[slot]; }
    // A null menu gives a null cursor. Slot 0 holds the cursor in the menus used here.
    MenuCursor* cursorOf(Task* menu, int slot = 0) { return menu ? (MenuCursor*)menu->children[slot] : nullptr; }
    // Goes straight to step 2, the command row, without the turn loop. A failed ASSERT leaves this
    // helper but not the calling test, which goes on with its next line.
    void openCommands(PlayerTurn* t) {
        FIGHTSTG_setPlayerTurnStep(2);
        frames(3);
        ASSERT_NE(child(t, TURN_COMMANDS), nullptr);
    }

    // Partner p's form `id` with skills.
    void form(int32_t p, int32_t id, std::initializer_list<int16_t> skills, int8_t level = 1) {
        // The entry is added, read back, changed and written again, so fields other than the level
        // and the listed skills keep what the game gave them.
        GAME.funcs.addPartnerEntry(p, id);
        PartnerEntry e = {};
        GAME.funcs.getPartnerEntry(p, id, &e);
        int k = 0;
        for (int16_t s : skills) e.skills[k++] = s;
        e.level = level;
        GAME.funcs.setPartnerEntry(p, id, &e);
    }

    // Field order matters, because SetUp() fills this from a brace list.
    struct Saved {
        uint16_t (*pressed)(int32_t);
        uint16_t (*repeated)(int32_t);
        int16_t (*play)(int32_t);
        void (*quad)(int32_t, int32_t, const ScreenXY*, const CVECTOR*);
        int32_t (*confusion)(uint8_t);
    } saved = {};
    // The menu layer, looked up once in SetUp(). frame() and the drawn-frame checks both use it.
    Layer* layer = nullptr;
    std::vector<Task*> owned;
};

// Covers the way through the command row and back: the cursor returns to the row that was left, a
// status set while the row is open counts at the confirm, and a finished turn starts again on row
// 0.
TEST_F(BattleMenus, CommandRowComesBackOnTheRowLeftAndReadsTheStatusAtConfirm) {
    PlayerTurn* t = controller();
    openCommands(t);
    EXPECT_NE(child(t, TURN_HUD), nullptr);
    EXPECT_NE(child(t, TURN_PARTNER_VIEW), nullptr);
    Task* menu = child(t, TURN_COMMANDS);
    for (int i = 0; i < COMMAND_ROWS; i++) EXPECT_EQ(windowText(menu->children[1 + i]), entry(TEXT_BATTLE, 1 + i));
    EXPECT_TRUE(hasFrame(drawnFrames(layer, 1), 0, 34, 16, 109));  // the row sprites
    press(PAD_D);
    press(PAD_OK);
    // The confirm lands during press(). The extra frame lets the controller act on the result and
    // open the technique menu.
    frame();
    EXPECT_EQ(t->command, 1);
    ASSERT_NE(child(t, TURN_MENU), nullptr);  // the technique menu
    press(PAD_BACK);
    frames(3);
    menu = child(t, TURN_COMMANDS);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(cursorOf(menu)->sel, 1);
    EXPECT_EQ(count(MENU_SOUND_CANCEL), 1);

    // Asleep from now on: rows 0-2 only sound; row 3 is taken.
    FIGHTSTG_battle.state.fighters[0][0].flags = STATUS_SLEEP;
    sounds.clear();
    press(PAD_OK);
    EXPECT_EQ(t->result, MENU_OPEN);
    // The confirm sound plays even though the row is refused. The result staying MENU_OPEN is what
    // shows the refusal.
    EXPECT_EQ(count(MENU_SOUND_CONFIRM), 1);
    // The cursor is still on row 1, so two presses reach row 3.
    press(PAD_D);
    press(PAD_D);
    press(PAD_OK);
    EXPECT_EQ(t->result, 3);
    frame();
    EXPECT_EQ(t->task.step, 4);  // the switch menu
    FIGHTSTG_battle.state.fighters[0][0].flags = 0;

    // A finished turn idles with the command reset: the next row opens on 0.
    t->action = 99;
    FIGHTSTG_setPlayerTurnStep(0);
    frames(3);
    EXPECT_EQ(child(t, TURN_COMMANDS), nullptr);
    EXPECT_NE(child(t, TURN_HUD), nullptr);
    EXPECT_EQ(FIGHTSTG_isPlayerChoosing(), 0);
    openCommands(t);
    EXPECT_EQ(cursorOf(child(t, TURN_COMMANDS))->sel, 0);
    press(PAD_OK);
    frame();
    EXPECT_EQ(t->action, 0);
    EXPECT_EQ(FIGHTSTG_isPlayerChoosing(), 0);
}

// Rows are child windows 1 and up, with the cursor in child 0. Row 2 has to be grey and also
// refuse the confirm; the palette alone would not prove the refusal.
TEST_F(BattleMenus, KindOneRestrictionGreysOnlyTheFormChangeRow) {
    FIGHTSTG_battle.state.fighters[0][0].flags = STATUS_RESTRICT_1;
    PlayerTurn* t = controller();
    openCommands(t);
    Task* menu = child(t, TURN_COMMANDS);
    for (int i = 0; i < COMMAND_ROWS; i++)
        EXPECT_EQ(((TextWindow*)menu->children[1 + i])->palette, i == 2 ? PALETTE_GREY : PALETTE_NORMAL) << i;
    press(PAD_D);
    press(PAD_D);
    press(PAD_OK);
    EXPECT_EQ(t->result, MENU_OPEN);
}

TEST_F(BattleMenus, NoControllerMeansNobodyChoosing) {
    EXPECT_EQ(FIGHTSTG_isPlayerChoosing(), 0);
    FIGHTSTG_setPlayerTurnStep(2);  // nothing to set
    EXPECT_EQ(TASK_REGISTRY.funcs.find(PLAYER_TURN_TASK_ID, -1, -1), nullptr);
}

// ---- Technique menu ----

class TechMenus : public BattleMenus {
  protected:
    // The menu keeps the pointer to result and writes its outcome there later, so result is a
    // fixture member that lives until after TearDown() has killed the menu.
    TechMenu* open() {
        result = 0;
        TechMenu* m = (TechMenu*)own((Task*)FIGHTSTG_createTechMenu(&result));
        EXPECT_EQ(result, MENU_OPEN);
        frames(2);
        return m;
    }
    // Children 7 to 12 are the six rows of a page. Child 6 shows the MP, 13 the description and 15
    // the cost.
    TextWindow* row(TechMenu* m, int r) { return (TextWindow*)m->task.children[7 + r]; }
    int32_t result = 0;
};

TEST_F(TechMenus, BaseFormListsItsSpecialOnly) {
    VaskrelData* base = pcVaskrelRef(pcPartnerRows[0]);
    // Skill place 6 holds the special. The list tags it with 0x8000, while the result handed back
    // is the bare number 33.
    base->skills[6] = 33;
    // Technique numbers start at 1 and the card table at 0, so technique 33 sits at index 32.
    TECHS_CARD[32].mp = 10;
    TechMenu* m = open();
    ASSERT_EQ(m->count, 1);
    EXPECT_EQ(m->techs[0], 0x8000 | 33);
    EXPECT_EQ(windowText(&row(m, 0)->task), entry(TEXT_TECH_NAMES, 33));
    EXPECT_EQ(row(m, 0)->palette, PALETTE_SPECIAL);
    EXPECT_EQ(windowText(m->task.children[13]), entry(TEXT_TECH_DESCRIPTIONS, 33));
    EXPECT_EQ(windowText(m->task.children[15]), "10");
    EXPECT_EQ(windowText(m->task.children[6]), "40");
    // press() is not used here: its second frame would run the menu again and end it, and the
    // state check would read freed memory.
    pressedWord = PAD_OK;
    frame();
    pressedWord = 0;
    EXPECT_EQ(m->task.state, TASK_DESTROY);  // gone on its next run
    EXPECT_EQ(result, 33);
    // The menu takes the cost itself at the confirm: 40 - 10 = 30.
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].mp, 30);
}

// Six own skills fill page 0. The other form adds 20, 21 and 22, tagged 0x4000 as taken over,
// while its 10 is a duplicate of an own skill. That makes 6 + 3 = 9 entries, with 20 at index 6
// opening page 1.
TEST_F(TechMenus, NineTechniquesMakeTwoPagesWithoutWrap) {
    form(0, 105, {10, 11, 12, 13, 14, 15});
    form(0, 106, {0x4000 | 20, 0x4000 | 21, 0x4000 | 10, 0x4000 | 22});
    GAME.funcs.setPartnerSlots(0, 105, 106, -1);
    FIGHTSTG_battle.state.fighters[0][0].id = 105;
    for (int id = 10; id < 23; id++) TECHS_CARD[id - 1].mp = 4;
    TechMenu* m = open();
    ASSERT_EQ(m->count, 9);  // 10 is listed once
    EXPECT_EQ(m->pageCount, 2);
    EXPECT_EQ(m->techs[6], 0x4000 | 20);
    sounds.clear();
    // PREV on the first page does nothing and makes no sound, so there is no wrap to the last
    // page.
    press(PAD_PREV);
    EXPECT_EQ(m->page, 0);
    EXPECT_TRUE(sounds.empty());
    press(PAD_NEXT);
    EXPECT_EQ(m->page, 1);
    // The cursor's row count shrinks with the page: 9 - 6 = 3 rows, so row 3 is hidden and cannot
    // be reached.
    EXPECT_EQ(cursorOf(&m->task)->params.count, 3);
    EXPECT_FALSE(row(m, 3)->visible);
    EXPECT_EQ(row(m, 0)->palette, PALETTE_TAKEN);
    EXPECT_EQ(count(MENU_SOUND_MOVE), 1);
    // NEXT on the last page is refused silently too, which is why the move sound still counts 1.
    press(PAD_NEXT);
    EXPECT_EQ(m->page, 1);
    EXPECT_EQ(count(MENU_SOUND_MOVE), 1);
    // Taken over: 4 and a fifth (at least one) = 5; exactly 5 MP left 0.
    EXPECT_EQ(windowText(m->task.children[15]), "5");
    FIGHTSTG_battle.state.fighters[0][0].mp = 5;
    press(PAD_OK);
    EXPECT_EQ(result, 20);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].mp, 0);
}

// Two other forms give twelve taken-over skills: ten are collected and the
// list stops at twelve; the info panel's page 2 stops at six.
TEST_F(TechMenus, ListsStayInsideTheirBounds) {
    form(0, 105, {10, 11, 12, 13, 14, 15});
    form(0, 106, {0x4000 | 20, 0x4000 | 21, 0x4000 | 22, 0x4000 | 23, 0x4000 | 24, 0x4000 | 25});
    form(0, 107, {0x4000 | 26, 0x4000 | 27, 0x4000 | 28, 0x4000 | 29, 0x4000 | 30, 0x4000 | 31});
    GAME.funcs.setPartnerSlots(0, 105, 106, 107);
    FIGHTSTG_battle.state.fighters[0][0].id = 105;
    TechMenu* m = open();
    EXPECT_EQ(m->count, 12);
    // Six own skills leave room for six of the ten collected ones, so indices 6 to 11 hold 20 to
    // 25 and the skills of form 107 do not get in.
    EXPECT_EQ(m->techs[11], 0x4000 | 25);
    EXPECT_EQ(m->pageCount, 2);
    // The arguments are partner, page and form slot. Page 2 lists the taken-over skills of the
    // form in that slot, here 106.
    PartnerInfo* p = (PartnerInfo*)own((Task*)FIGHTSTG_createPartnerInfo(0, 2, 1));
    frames(2);
    // The panel stores taken-over skills without the 0x4000 tag that the technique menu keeps.
    EXPECT_EQ(p->techs[0], 20);
    EXPECT_EQ(p->techs[5], 25);
    EXPECT_EQ(p->level, 1);
}

// With 3 MP, technique 10 at cost 4 is grey and technique 11 at cost 3 is normal: a cost equal to
// the MP can still be paid.
TEST_F(TechMenus, ShortMpGreysAndRefuses) {
    form(0, 105, {10, 11});
    GAME.funcs.setPartnerSlots(0, 105, -1, -1);
    FIGHTSTG_battle.state.fighters[0][0].id = 105;
    FIGHTSTG_battle.state.fighters[0][0].mp = 3;
    TECHS_CARD[9].mp = 4;
    TECHS_CARD[10].mp = 3;
    TechMenu* m = open();
    EXPECT_EQ(row(m, 0)->palette, PALETTE_GREY);
    EXPECT_EQ(row(m, 1)->palette, PALETTE_NORMAL);
    // On a row that cannot be paid, the description window carries a message from the battle texts
    // in place of the technique's description.
    EXPECT_EQ(windowText(m->task.children[13]), entry(TEXT_BATTLE, 84));
    EXPECT_EQ(((TextWindow*)m->task.children[15])->palette, PALETTE_GREY);
    press(PAD_OK);
    EXPECT_EQ(result, MENU_OPEN);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].mp, 3);
    press(PAD_BACK);
    EXPECT_EQ(result, MENU_CANCELLED);
}

TEST_F(TechMenus, BlastFormShowsAPlaceholderAndSpendsNothing) {
    form(0, 105, {10});
    GAME.funcs.setPartnerSlots(0, 105, -1, -1);
    BattleFighter& f = FIGHTSTG_battle.state.fighters[0][0];
    // Skill 10 of the earlier form 105 must not show up: the list holds the special of 130 and
    // nothing else.
    f.id = 130;  // a blast form: no entry of its own, its special listed
    f.prevId = 105;
    f.temporary = 1;
    GET_VASKREL(130)->skills[6] = 40;
    // Set above the MP of the first two cases, so a menu that still checked or took the cost would
    // refuse the press or change f.mp.
    TECHS_CARD[39].mp = 500;
    struct Case {
        int16_t mp;
        int32_t text;
    };
    // The window shows a fixed text chosen by size in place of the number. The cases sit on both
    // sides of each limit: 99 and 100, then 999 and 1000.
    for (const Case& c : {Case{99, 26}, Case{100, 15}, Case{999, 15}, Case{1000, 36}}) {
        f.mp = c.mp;
        TechMenu* m = open();
        EXPECT_EQ(windowText(m->task.children[6]), entry(TEXT_BATTLE, c.text)) << c.mp;
        ASSERT_EQ(m->count, 1);
        EXPECT_EQ(m->techs[0], 0x8000 | 40);
        EXPECT_EQ(row(m, 0)->palette, PALETTE_SPECIAL);
        press(PAD_OK);
        EXPECT_EQ(result, 40);
        EXPECT_EQ(f.mp, c.mp);
        frame();
    }
}

// With no entries the description window shows a message, and OK must leave the result alone
// instead of reading a row that is not there.
TEST_F(TechMenus, EmptyListTakesNothing) {
    form(0, 105, {});
    GAME.funcs.setPartnerSlots(0, 105, -1, -1);
    FIGHTSTG_battle.state.fighters[0][0].id = 105;
    TechMenu* m = open();
    EXPECT_EQ(m->count, 0);
    EXPECT_EQ(windowText(m->task.children[13]), entry(TEXT_BATTLE, 19));
    press(PAD_OK);
    EXPECT_EQ(result, MENU_OPEN);
}

// ---- Item menu ----

TEST_F(BattleMenus, ItemsUsableInBattleSevenToAPage) {
    // Static because the item table keeps pointers to these effects after the test body has
    // returned.
    static ItemEffect usable[9];
    const int16_t* list = ITEM_LISTS[1];
    for (int i = 0; i < 9; i++) {
        usable[i] = ItemEffect{};
        // Bit 0x02 decides whether an item is listed. Without the fifth, eight items remain, so
        // usable[4] is list[5] and the single row of page 1 is list[8], owned 9 times.
        usable[i].flags = i == 4 ? 0x01 : 0x03;  // the fifth lacks 0x02
        ITEMS[list[i] - 1].data = &usable[i];
        *pcItemCountRef(list[i]) = (int8_t)(i + 1);
    }
    int32_t result = 0;
    ItemMenu* m = (ItemMenu*)own((Task*)FIGHTSTG_createItemMenu(&result));
    frames(2);
    ASSERT_EQ(m->count, 8);
    EXPECT_EQ(m->pageCount, 2);
    EXPECT_EQ(m->usable[4], list[5]);
    EXPECT_EQ(windowText(m->task.children[6]), entry(TEXT_ITEM_NAMES, list[0]));
    EXPECT_EQ(windowText(m->task.children[5]), entry(TEXT_ITEM_DESCRIPTIONS, list[0]));
    EXPECT_EQ(windowText(m->task.children[4]), "1");
    press(PAD_NEXT);
    EXPECT_EQ(m->page, 1);
    EXPECT_EQ(cursorOf(&m->task)->params.count, 1);
    EXPECT_TRUE(((TextWindow*)m->task.children[6])->visible);
    EXPECT_FALSE(((TextWindow*)m->task.children[7])->visible);
    EXPECT_EQ(windowText(m->task.children[4]), "9");
    press(PAD_OK);
    EXPECT_EQ(result, list[8]);
    // The item counts are not among the values the fixture saves, so the test sets them back to 0
    // itself.
    for (int i = 0; i < 9; i++) *pcItemCountRef(list[i]) = 0;
}

// Seven usable items fill one page and an eighth opens a second: the last
// page holds what is left, and the next page is refused past it.
TEST_F(BattleMenus, ItemPagesFillAtSevenAndFourteen) {
    const struct {
        int usable, pages, lastRows;
    } cases[] = {{1, 1, 1}, {6, 1, 6}, {7, 1, 7}, {8, 2, 1}, {13, 2, 6}, {14, 2, 7}, {15, 3, 1}};
    static ItemEffect usable;
    usable = ItemEffect{};
    usable.flags = 0x02;
    const int16_t* list = ITEM_LISTS[1];
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.usable << " usable items");
        // The 15 items share one usable effect, so the owned count alone decides which are listed:
        // the first c.usable have 1, the rest 0.
        for (int i = 0; i < 15; i++) {
            ITEMS[list[i] - 1].data = &usable;
            *pcItemCountRef(list[i]) = (int8_t)(i < c.usable);
        }
        int32_t result = 0;
        ItemMenu* m = (ItemMenu*)own((Task*)FIGHTSTG_createItemMenu(&result));
        frames(2);
        EXPECT_EQ(m->count, c.usable);
        EXPECT_EQ(m->pageCount, c.pages);
        EXPECT_EQ(cursorOf(&m->task)->params.count, c.pages == 1 ? c.lastRows : 7);
        // Presses NEXT as many times as there are pages, one more than needed. With 8 items and 2
        // pages, the second press must leave the menu on page 1.
        for (int p = 1; p < c.pages + 1; p++) press(PAD_NEXT);
        EXPECT_EQ(m->page, c.pages - 1);
        EXPECT_EQ(cursorOf(&m->task)->params.count, c.lastRows);
        for (int row = 0; row < 7; row++)
            EXPECT_EQ(((TextWindow*)m->task.children[6 + row])->visible, row < c.lastRows) << row;
        // The last row of the last page is the last item.
        for (int row = 1; row < c.lastRows; row++) press(PAD_D);
        // With 13 items the last page starts at index 7. Five presses down reach its row 5, and 7
        // + 5 = 12 is the last item.
        press(PAD_OK);
        EXPECT_EQ(result, list[c.usable - 1]);
        frame();
    }
    for (int i = 0; i < 15; i++) *pcItemCountRef(list[i]) = 0;
}

// ---- Switch and switch-in ----

class SwitchMenus : public BattleMenus {
  protected:
    // Runs on top of the parent's values and replaces some of them: fighter 0 becomes form 110
    // with 12 MP. Fighter 1 is added with the same MP, exactly the price of the pair technique set
    // below.
    void SetUp() override {
        BattleMenus::SetUp();
        partner(1, 1, 12, 70, 80, {20, 20, 30, 20, 50});
        BattleState& s = FIGHTSTG_battle.state;
        s.fighters[0][0].id = 110;
        s.fighters[0][0].mp = 12;
        BattleFighter& b = s.fighters[0][1];
        b.id = (int16_t)battleBaseForm(1);
        b.hp = 70;
        b.maxHp = 80;
        b.mp = b.maxMp = 12;
        form(1, 120, {});
        GAME.funcs.setPartnerSlots(1, 120, -1, -1);
        // Creature 110 pairs with the creature of row 20 (id 120) for technique 30.
        VaskrelData* a = GET_VASKREL(110);
        a->pairPartner = 21;
        a->pairTech = 30;
        GET_VASKREL(120)->nameId = 21;
        // Called after both rows are written, so it works on the edited pairPartner and nameId.
        pcVaskrelLinksInit();
        TECHS_CARD[29].mp = 12;
    }
    // Goes down to row 3 of the command row, opens the switch menu and confirms its first partner,
    // which brings up the switch-in menu. It relies on SetUp() leaving one other partner who can
    // fight.
    void toSwitchIn(PlayerTurn* t) {
        openCommands(t);
        for (int i = 0; i < 3; i++) press(PAD_D);
        press(PAD_OK);
        frames(2);
        ASSERT_NE(child(t, TURN_MENU), nullptr);
        press(PAD_OK);
        frames(2);
        ASSERT_NE(child(t, TURN_SWITCH_IN), nullptr);
    }
};

// Walks forward, then back with BACK through both menus, then forward again to the confirm. Each
// menu is fetched anew from the controller after a change, because the pointer from before belongs
// to a closed menu.
TEST_F(SwitchMenus, CancelsWalkBackAndAPairTechniqueCostsBothItsRawMp) {
    PlayerTurn* t = controller();
    openCommands(t);
    for (int i = 0; i < 3; i++) press(PAD_D);
    press(PAD_OK);
    frames(2);
    SwitchMenu* sw = (SwitchMenu*)child(t, TURN_MENU);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->count, 1);
    EXPECT_EQ(sw->others[0], 1);
    EXPECT_EQ(sw->pairs[0], 21);
    EXPECT_TRUE(hasFrame(drawnFrames(layer, 1), 0, 48, 90, 69));  // the pair mark
    EXPECT_EQ(windowText(sw->task.children[1 + 1]), "70");
    press(PAD_OK);
    frames(2);
    ASSERT_NE(child(t, TURN_SWITCH_IN), nullptr);
    // The controller's arg now holds the chosen partner, from which the switch-in menu is built.
    EXPECT_EQ(t->arg, 1);
    press(PAD_BACK);  // the switch-in menu: back to the switch menu
    frames(3);
    sw = (SwitchMenu*)child(t, TURN_MENU);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(cursorOf(&sw->task)->sel, 0);
    press(PAD_BACK);
    frames(3);
    ASSERT_NE(child(t, TURN_COMMANDS), nullptr);
    EXPECT_EQ(cursorOf(child(t, TURN_COMMANDS))->sel, 3);

    press(PAD_OK);
    frames(2);
    press(PAD_OK);
    frames(2);
    SwitchInMenu* in = (SwitchInMenu*)child(t, TURN_SWITCH_IN);
    ASSERT_NE(in, nullptr);
    // Partner 1 offers two forms: the base form first, then 120 from its slot.
    EXPECT_EQ(in->count, 2);
    EXPECT_EQ(in->ids[1], 120);
    press(PAD_D);
    frame();
    EXPECT_EQ(in->vaskrel, 1);
    press(PAD_OK);  // form 120: the pair technique is offered
    frames(2);
    EXPECT_EQ(in->tech, 30);
    // The choice window's children begin at kChoices: +1 is the pair technique's row and +3 its
    // cost.
    EXPECT_EQ(windowText(in->task.children[kChoices + 3]), "12");  // the cost
    press(PAD_D);
    press(PAD_OK);
    frames(2);
    // Action 6 is a switch with the pair technique, 5 a plain switch. The new form's id goes to
    // vaskrel.
    EXPECT_EQ(t->action, 6);
    EXPECT_EQ(t->vaskrel, 120);
    EXPECT_EQ(t->pairTech, 30);
    // Both fighters pay the full 12, with no extra fifth as for taken-over techniques, so 12 - 12
    // leaves 0 on both sides.
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][0].mp, 0);
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][1].mp, 0);
    EXPECT_EQ(t->switchLine, 0);
}

// The switch-in result packs two values: the form id from bit 4 up and the pair choice in the low
// bits. (40 << 4) + 1 = 641 gives form 40 with action 6; 640 gives form 40 with action 5.
TEST_F(SwitchMenus, PairResultBitsPickTheAction) {
    struct Case {
        int32_t result, action, vaskrel;
    };
    for (const Case& c : {Case{(40 << 4) + 1, 6, 40}, Case{40 << 4, 5, 40}}) {
        PlayerTurn* t = controller();
        toSwitchIn(t);
        // Written in place of the menu's own answer. The controller picks it up on the next frame.
        t->result = c.result;
        frame();
        EXPECT_EQ(t->action, c.action);
        EXPECT_EQ(t->vaskrel, c.vaskrel);
        // The controller is killed before the next case starts another, and the list is cleared so
        // that frame() does not run the dead one.
        TASK_REGISTRY.funcs.kill(&t->task);
        owned.clear();
    }
}

// With the active fighter at 0 HP the switch is forced: BACK does nothing, and the pair technique
// is shown grey and refused, since the fallen fighter cannot take part.
TEST_F(SwitchMenus, KnockOutSwitchHasNoWayBackAndRefusesThePair) {
    BattleFighter& a = FIGHTSTG_battle.state.fighters[0][0];
    a.hp = 0;
    PlayerTurn* t = controller();
    // Step 4 opens the switch menu directly, without a command row before it.
    FIGHTSTG_setPlayerTurnStep(4);
    frames(3);
    SwitchMenu* sw = (SwitchMenu*)child(t, TURN_MENU);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->canCancel, 0);
    EXPECT_EQ(sw->pairs[0], 0);
    press(PAD_BACK);
    EXPECT_EQ(t->result, MENU_OPEN);
    press(PAD_OK);
    frames(2);
    SwitchInMenu* in = (SwitchInMenu*)child(t, TURN_SWITCH_IN);
    ASSERT_NE(in, nullptr);
    press(PAD_D);
    press(PAD_OK);
    frames(2);
    TextWindow* pairRow = (TextWindow*)in->task.children[kChoices + 1];
    ASSERT_NE(pairRow, nullptr);
    EXPECT_EQ(pairRow->palette, PALETTE_GREY);
    press(PAD_D);
    press(PAD_OK);
    frame();
    EXPECT_EQ(t->result, MENU_OPEN);
    // The refused confirm must not have charged the partner, whose MP is still the 12 from
    // SetUp().
    EXPECT_EQ(FIGHTSTG_battle.state.fighters[0][1].mp, 12);
    // Back up to the first choice, the plain switch, which is still allowed.
    press(PAD_U);
    press(PAD_OK);
    frames(2);
    EXPECT_EQ(t->action, 5);
    EXPECT_EQ(t->vaskrel, 120);
    EXPECT_EQ(t->task.substate, 0);
}

TEST_F(SwitchMenus, KnockedOutPartnerIsGreyAndCannotBeChosen) {
    FIGHTSTG_battle.state.fighters[0][1].hp = 0;
    int32_t result = 0, line = 0;
    SwitchMenu* sw = (SwitchMenu*)own((Task*)FIGHTSTG_createSwitchMenu(&result, &line, 1));
    frames(2);
    EXPECT_EQ(((TextWindow*)sw->task.children[1 + 8])->palette, PALETTE_GREY);
    press(PAD_OK);
    EXPECT_EQ(result, MENU_OPEN);
    // The press is heard but changes nothing, the same as on a refused command row.
    EXPECT_EQ(count(MENU_SOUND_CONFIRM), 1);
}

TEST_F(SwitchMenus, NobodyToSwitchToShowsTheMessageAndGivesUp) {
    // An id of 0 marks an empty fighter place, so the switch menu finds no candidates.
    FIGHTSTG_battle.state.fighters[0][1].id = 0;
    int32_t result = 0, line = 0;
    SwitchMenu* sw = (SwitchMenu*)own((Task*)FIGHTSTG_createSwitchMenu(&result, &line, 0));
    frames(3);
    EXPECT_EQ(windowText(sw->task.children[19]), entry(TEXT_BATTLE, 20));
    EXPECT_TRUE(hasFrame(drawnFrames(layer, 1), 1, 10, 291, 208));
    // With the message up, OK counts as giving up and returns MENU_CANCELLED, although BACK was
    // not pressed.
    press(PAD_OK);
    EXPECT_EQ(result, MENU_CANCELLED);
}

// ---- Form change ----

TEST_F(BattleMenus, FormChangeGreysTheCurrentFormAndPagesWrap) {
    form(0, 105, {10}, 7);
    GAME.funcs.setPartnerSlots(0, 105, -1, -1);
    int32_t result = 0;  // the partner number goes in
    VaskvolveMenu* m = (VaskvolveMenu*)own((Task*)FIGHTSTG_createVaskvolveMenu(&result));
    EXPECT_EQ(result, MENU_OPEN);
    frames(2);
    // The base form comes first and the form from slot 0 second. The fighter is in its base form,
    // so the first row is grey.
    ASSERT_EQ(m->count, 2);
    EXPECT_EQ(((TextWindow*)m->task.children[1])->palette, PALETTE_GREY);
    EXPECT_EQ(((TextWindow*)m->task.children[2])->palette, PALETTE_NORMAL);
    press(PAD_OK);  // its own form: stays open
    EXPECT_EQ(result, MENU_OPEN);
    // Unlike the technique and item menus, the info pages wrap: PREV on page 0 lands on page 2.
    press(PAD_PREV);
    EXPECT_EQ(m->page, 2);
    press(PAD_D);
    frame();
    // The panel may sit in child 5 or 6 after the row changes, so the test takes whichever is
    // filled.
    const PartnerInfo* panel = (const PartnerInfo*)(m->task.children[5] ? m->task.children[5] : m->task.children[6]);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->page, 2);
    EXPECT_EQ(panel->slot, 1);
    EXPECT_EQ(panel->level, 7);
    press(PAD_OK);
    EXPECT_EQ(result, 105);
}

// During a blast form the row to grey comes from prevId, not from the current id 130, which is not
// in the list. The base form is therefore free to choose.
TEST_F(BattleMenus, BlastFormGreysTheFormBeforeTheBlast) {
    form(0, 105, {});
    GAME.funcs.setPartnerSlots(0, 105, -1, -1);
    BattleFighter& f = FIGHTSTG_battle.state.fighters[0][0];
    // The base id is kept before f.id is overwritten, because the confirm below has to return it.
    const int32_t base = f.id;
    f.prevId = 105;
    f.id = 130;
    f.temporary = 1;
    int32_t result = 0;
    VaskvolveMenu* m = (VaskvolveMenu*)own((Task*)FIGHTSTG_createVaskvolveMenu(&result));
    frames(2);
    EXPECT_EQ(((TextWindow*)m->task.children[1])->palette, PALETTE_NORMAL);
    EXPECT_EQ(((TextWindow*)m->task.children[2])->palette, PALETTE_GREY);
    press(PAD_OK);
    EXPECT_EQ(result, base);
}

// ---- Partner info panel ----

TEST_F(BattleMenus, InfoPanelCapsStatsMarksLoweredOnesAndListsTheBaseSpecial) {
    pcPartners[0].info.stats[6] = 1250;
    pcPartners[0].info.stats[7] = 30;
    pcPartners[0].info.status[1] = 1;  // defense lowered
    pcVaskrelRef(pcPartnerRows[0])->skills[6] = 33;
    // One panel per page for the same partner: 0 shows the stats, 1 the form's own techniques, 2
    // the taken-over ones.
    PartnerInfo* stats = (PartnerInfo*)own((Task*)FIGHTSTG_createPartnerInfo(0, 0, 0));
    PartnerInfo* techs = (PartnerInfo*)own((Task*)FIGHTSTG_createPartnerInfo(0, 1, 0));
    PartnerInfo* taken = (PartnerInfo*)own((Task*)FIGHTSTG_createPartnerInfo(0, 2, 0));
    frames(2);
    PartnerTotals totals;
    GAME.funcs.computeStats(0, &totals);
    // The expected text follows the computed total, not the raw value set above. A total of 1000
    // or more is shown as 999.
    EXPECT_EQ(windowText(stats->task.children[5]), totals.stats[6] >= 1000 ? "999" : std::to_string(totals.stats[6]));
    EXPECT_EQ(((TextWindow*)stats->task.children[6])->palette, totals.status[1] ? PALETTE_LOWERED : PALETTE_NORMAL);
    EXPECT_EQ(techs->techs[0], 0x8000 | 33);
    EXPECT_EQ(((TextWindow*)techs->task.children[18])->palette, PALETTE_SPECIAL);
    EXPECT_EQ(windowText(techs->task.children[4]), entry(TEXT_BATTLE, 26));
    EXPECT_EQ(taken->techs[0], 0);
    // A row window is not created for a missing technique, so the child is null and not just
    // hidden.
    EXPECT_EQ(taken->task.children[18], nullptr);
}

// ---- Confused row ----

TEST_F(BattleMenus, ConfusedRowShufflesAndShowsTheWordsMessage) {
    // Holds the numbers 0 to 7 once. The shuffle swaps entries, so the row keeps eight different
    // words.
    const int16_t start[8] = {7, 1, 0, 3, 2, 5, 4, 6};
    for (int i = 0; i < 8; i++) FIGHTSTG_confusedLines[i] = start[i];
    PlayerTurn* t = controller();
    {
        // The scripted values last as long as this block, which covers the frames in which the
        // controller shuffles.
        ScriptedRandom random({1, 0, 0, 0, 0, 0, 0, 0});
        FIGHTSTG_setPlayerTurnStep(3);
        frames(3);
    }
    // Entry 0 swapped with entry 1, then every entry with entry 0.
    int16_t want[8];
    for (int i = 0; i < 8; i++) want[i] = start[i];
    // The first pass swaps entries 0 and 1, and each later pass swaps entry i with entry 0. From 7
    // 1 0 3 2 5 4 6 this ends at 6 1 7 0 3 2 5 4, so row 0 shows text 107 + 6 = 113.
    for (int i = 0; i < 8; i++) std::swap(want[i], want[i == 0 ? 1 : 0]);
    for (int i = 0; i < 8; i++) EXPECT_EQ(FIGHTSTG_confusedLines[i], want[i]) << i;
    Task* menu = child(t, TURN_COMMANDS);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(windowText(menu->children[1]), entry(TEXT_BATTLE, 107 + want[0]));
    confusionWins = 0;
    press(PAD_OK);
    frame();
    // The action is the row's place, not the shuffled word shown on it.
    EXPECT_EQ(t->action, 0);

    // The confusion wins on row 2: the message of that word, random bit 1.
    confusionWins = 1;
    {
        // Eight zeros feed the second shuffle; the ninth value picks between the two messages of
        // the chosen word.
        ScriptedRandom random({0, 0, 0, 0, 0, 0, 0, 0, 1});
        FIGHTSTG_setPlayerTurnStep(0);
        frames(2);
        FIGHTSTG_setPlayerTurnStep(3);
        frames(3);
        menu = child(t, TURN_COMMANDS);
        ASSERT_NE(menu, nullptr);
        const int16_t word = FIGHTSTG_confusedLines[2];
        press(PAD_D);
        press(PAD_D);
        press(PAD_OK);
        frames(3);
        EXPECT_EQ(child(t, TURN_PARTNER_VIEW), nullptr);
        ASSERT_NE(menu->children[2], nullptr);
        // Each word has two messages in a row starting at text 115. Word 1 with random bit 1 gives
        // 115 + 2 + 1 = 118.
        EXPECT_EQ(windowText(menu->children[2]), entry(TEXT_BATTLE, 115 + 2 * word + 1));
        EXPECT_EQ(windowText(menu->children[1]), entry(TEXT_BATTLE, 22));
        // The result stays open while the message is up. After some frames an OK ends it, and the
        // action becomes -1, not a row.
        EXPECT_EQ(t->result, MENU_OPEN);
        frames(8);
        press(PAD_OK);
        frame();
        EXPECT_EQ(t->action, -1);
    }
    confusionWins = 0;
}

// ---- HUD ----

class Hud : public BattleMenus {
  protected:
    HpDisplay* open() {
        HpDisplay* h = (HpDisplay*)own(FIGHTSTG_createHud());
        frame();
        return h;
    }
    // Finds a bar by its first corner: x 143 for the enemy, 175 for the player, both at y 37. The
    // pointer leads into quads, so it is stale once a frame adds to that list or it is cleared.
    const Quad* bar(int side) {
        for (const Quad& q : quads)
            if (q.xy[0].vx == (side ? 143 : 175) && q.xy[0].vy == 37) return &q;
        return nullptr;
    }
};

// The quarter-sine slide worked out separately: rsin rounds 4096 sin.
std::vector<int> pythonSlide(int from, int to, int duration) {
    // The formula runs in Python so that it shares no code with the game. For 100 to 40 at time 15
    // of 30, the angle is 512, the sine 2896, the step 2896 * 30 / 4096 = 21, and the value 100 -
    // 60 * 21 / 30 = 58.
    char cmd[512];
    snprintf(cmd, sizeof cmd,
             "python3 -c \"import math\n"
             "for t in range(%d):\n"
             " e=int(round(4096*math.sin(2*math.pi*(t*1024//%d)/4096)))*%d\n"
             " e=int(e/4096)\n"
             " print(%d+int((%d)*e/%d))\"",
             duration, duration, duration, from, to - from, duration);
    std::vector<int> out;
    // If Python cannot run, the list comes back short or empty, and the test's size check reports
    // it.
    if (FILE* p = popen(cmd, "r")) {
        int v;
        while (fscanf(p, "%d", &v) == 1) out.push_back(v);
        pclose(p);
    }
    return out;
}

TEST_F(Hud, BarsSlideAlongAQuarterSine) {
    BattleFighter& f = FIGHTSTG_battle.state.fighters[0][0];
    f.hp = 100;
    // Opened at 100 HP first, so the later drop to 40 is a change the display has to slide
    // through.
    HpDisplay* h = open();
    f.hp = 40;
    // The target is checked once more than 8 units have gathered.
    while (h->hp[0].active == 0) frame();
    const std::vector<int> model = pythonSlide(100, 40, 30);
    ASSERT_EQ(model.size(), 30u);
    // The slide's first step ran with the check: seen[k] is time k + 1.
    std::vector<int> seen = {h->hp[0].value};
    while (h->hp[0].active) {
        frame();
        seen.push_back(h->hp[0].value);
    }
    ASSERT_EQ(seen.size(), 30u);
    // The model covers times 0 to 29 and the display 1 to 30, hence the shift by one. One unit of
    // rounding difference is allowed; the last value has no model entry and must be exactly 40.
    for (int k = 0; k < 29; k++) EXPECT_NEAR(seen[k], model[k + 1], 1) << k + 1;
    EXPECT_EQ(seen[29], 40);
    EXPECT_LT(seen[4], 100 - 10);  // fast at first: more than a sixth of the way after a sixth of the time
    EXPECT_EQ(windowText(h->task.children[4]), "40");
}

TEST_F(Hud, BarLengthsColoursGaugeAndIcons) {
    BattleFighter& p = FIGHTSTG_battle.state.fighters[0][0];
    BattleFighter& e = FIGHTSTG_battle.state.fighters[1][0];
    struct Case {
        int16_t hp, maxHp;
        int end;  // x of corners 1 and 3 on the player's side
        bool green;
    };
    // A full bar runs from x 175 to 303, 128 units. 26 of 100 gives 33 and turns green; 25 of 100
    // gives 32 and does not, so green starts above a quarter. 1 of 999 would round to nothing but
    // is drawn 3 units long.
    for (const Case& c : {Case{1, 999, 178, false}, Case{25, 100, 175 + 32, false}, Case{26, 100, 175 + 33, true},
                          Case{100, 100, 303, true}}) {
        p.hp = c.hp;
        p.maxHp = c.maxHp;
        HpDisplay* h = open();
        quads.clear();
        frame();
        const Quad* q = bar(0);
        ASSERT_NE(q, nullptr) << c.hp;
        EXPECT_EQ(q->xy[1].vx, c.end) << c.hp;
        EXPECT_EQ(q->xy[3].vx, c.end) << c.hp;
        EXPECT_EQ(q->colors[1].r, c.green ? 0 : 255) << c.hp;
        // Each case gets a new display, so the HP of one case does not slide into the next.
        TASK_REGISTRY.funcs.kill(&h->task);
        owned.clear();
    }
    // No HP, a bar of no length; no maximum, no bar and no division.
    p.hp = 0;
    e.maxHp = 0;
    open();
    quads.clear();
    frame();
    ASSERT_NE(bar(0), nullptr);
    EXPECT_EQ(bar(0)->xy[1].vx, 175);
    EXPECT_EQ(bar(1), nullptr);
    // Puts the enemy's maximum back, since the check for its icon at full HP below needs it.
    e.maxHp = 80;

    // The gauge: 999 is covered from x 304; 1000 shows the full frames.
    p.hp = p.maxHp = 100;
    p.flags = STATUS_POISON;
    BATTLE_SETUP.gauges[0] = 999;
    quads.clear();
    frame();
    bool cover = false;
    // Looks for a quad one unit wide, from x 304 to 305: the part of the gauge still covered at
    // 999.
    for (const Quad& q : quads) cover = cover || (q.xy[0].vx == 304 && q.xy[2].vx == 304 && q.xy[1].vx == 305);
    EXPECT_TRUE(cover);
    // The gauge frame changes every 4 time units and cycles through 4 frames. At time 1010, 1010
    // >> 2 is 252, and 252 & 3 gives frame 0.
    const int b = (GFX.time >> 2) & 3;
    std::vector<DrawnFrame> drawn = drawnFrames(layer, 1);
    EXPECT_TRUE(hasFrame(drawn, 0, 51 + b, 265, 62));
    EXPECT_TRUE(hasFrame(drawn, 0, 3 + 12, 271, 48));  // a status bit, active
    EXPECT_TRUE(hasFrame(drawn, 0, 0 + 12, 37, 48));   // the enemy at full HP
    BATTLE_SETUP.gauges[0] = 1000;
    quads.clear();
    frame();
    drawn = drawnFrames(layer, 1);
    EXPECT_TRUE(hasFrame(drawn, 0, 55 + ((GFX.time >> 2) & 3), 265, 62));
    for (const Quad& q : quads) EXPECT_NE(q.xy[1].vx, 305);
    // The gauge is part of the global battle setup, so it is set back to 0 for later tests.
    BATTLE_SETUP.gauges[0] = 0;
}

// The HP shown falls from 100 to 30, far more than the 8 units that start a slide, yet a change of
// the active fighter must show the new value at once.
TEST_F(Hud, ASwitchJumpsWithoutSliding) {
    BattleState& s = FIGHTSTG_battle.state;
    s.fighters[0][0].hp = 100;
    s.fighters[0][1].id = 101;
    s.fighters[0][1].hp = 30;
    s.fighters[0][1].maxHp = 100;
    HpDisplay* h = open();
    s.active[0] = 1;
    frame();
    EXPECT_EQ(h->hp[0].value, 30);
    EXPECT_EQ(h->hp[0].active, 0);
}

// ---- Cursor ----

TEST_F(BattleMenus, CursorMovesWithoutWrapAndOnlyItsOwnEndDropsTheHook) {
    // A copy, so that shortening the list to three rows leaves the shared command layout alone.
    CursorLayout layout = FIGHTSTG_commandCursor;
    layout.count = 3;
    MenuCursor* c = (MenuCursor*)own((Task*)FIGHTSTG_createCursor(&layout));
    frames(3);
    EXPECT_EQ(GFX.vsyncArg, nullptr);  // the hook goes in on the fourth run
    frame();
    EXPECT_EQ(GFX.vsyncArg, c);
    press(PAD_U);
    EXPECT_EQ(c->sel, 0);
    press(PAD_D);
    press(PAD_D);
    // The third press hits the last row: the selection stays at 2 and no third move sound is made.
    press(PAD_D);
    EXPECT_EQ(c->sel, 2);
    EXPECT_EQ(count(MENU_SOUND_MOVE), 2);
    c->locked = 1;
    press(PAD_U);
    EXPECT_EQ(c->sel, 2);
    // Rows are 19 apart, so row 2 is drawn at 109 + 38 = 147 even while the cursor is locked.
    EXPECT_TRUE(hasFrame(drawnFrames(layer, 1), 0, 34, 16, 109 + 2 * 19));  // still drawn
    FIGHTSTG_drawCursorBar(c);
    EXPECT_EQ(c->prevSel, 2);

    // A newer cursor takes the hook; the older one's end leaves it alone.
    MenuCursor* newer = (MenuCursor*)own((Task*)FIGHTSTG_createCursor(&layout));
    frames(4);
    EXPECT_EQ(GFX.vsyncArg, newer);
    // Killed by hand, so its entry in owned is nulled next; otherwise the following frames would
    // run a freed task.
    TASK_REGISTRY.funcs.kill(&c->task);
    owned[0] = nullptr;
    EXPECT_EQ(GFX.vsyncArg, newer);
    EXPECT_NE(GFX.vsyncFunc, nullptr);
    TASK_REGISTRY.funcs.kill(&newer->task);
    owned[1] = nullptr;
    EXPECT_EQ(GFX.vsyncFunc, nullptr);

    // A mode change frees the mode's memory without last runs: the hook goes too.
    own((Task*)FIGHTSTG_createCursor(&layout));
    frames(4);
    EXPECT_NE(GFX.vsyncFunc, nullptr);
    // The cursor is still alive here, so its own end cannot be what clears the hook.
    GFX.funcs.reset();
    EXPECT_EQ(GFX.vsyncFunc, nullptr);
    EXPECT_EQ(GFX.vsyncArg, nullptr);
}

}  // namespace

namespace {

// The view creates its own layer on its first runs and must remove it when killed. Without the
// model slots task it stays in substate 0, yet it still draws its frame on the menu layer.
TEST_F(Hud, PartnerViewMakesAndFreesItsLayerAndWaitsForTheModels) {
    Task* view = own(FIGHTSTG_createPartnerView());
    frames(2);
    Layer* own4105 = GFX.funcs.getLayer(PARTNER_VIEW_LAYER);
    ASSERT_NE(own4105, nullptr);
    EXPECT_EQ(FIGHTSTG_fighterCameraRect.x, 208);
    EXPECT_EQ(FIGHTSTG_fighterCameraRect.w, 100);
    EXPECT_EQ(view->substate, 0);  // no model slots task: it only draws its frame
    EXPECT_TRUE(hasFrame(drawnFrames(layer, 0), 0, 10, 246, 74));
    // Ending the task has to free the layer too, so the lookup below must find nothing.
    TASK_REGISTRY.funcs.kill(view);
    owned[0] = nullptr;
    EXPECT_EQ(GFX.funcs.getLayer(PARTNER_VIEW_LAYER), nullptr);
}

}  // namespace
