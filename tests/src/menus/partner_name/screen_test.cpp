#include "menus/partner_name.h"

#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/menus/lab_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using qzktest::LabScene;

namespace {

enum : uint16_t { START = 1u << 3, UP = 1u << 4, RIGHT = 1u << 5, DOWN = 1u << 6, LEFT = 1u << 7 };
enum : uint16_t { CONFIRM = 1u << 13, CANCEL = 1u << 14 };
enum { CHOOSING = 4, MESSAGE_READING = 22 };

// Partner naming in the main loop over served files: the menu and keyboard
// sheets (told apart by their sheet kinds), texts that name their entries
// and a party of synthetic partners, each named by two game letters.
class PartnerNaming : public ::testing::Test {
  protected:
    void TearDown() override { scene.end(); }
    void open(std::initializer_list<int32_t> party) {
        scene.begin(0x0B00, 0);
        // The keyboard reads its buttons through the pad's button map.
        PAD.resetButtonMap(0);
        scene.served->files[VKNAME_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        scene.served->files[VKNAME_ARCHIVE_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        scene.served->files[VKNAME_KEYS_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_ICON)});
        scene.served->files[VKNAME_KEYS_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        scene.served->files[VKNAME_TEXT_BASE + LANGUAGE] = qzktest::namedTable('t', 10);
        scene.served->files[VKNAME_KEY_TEXT_BASE + LANGUAGE] = qzktest::namedTable('k', 20);
        int32_t place = 0;
        for (int32_t p : party) {
            qzktest::setPartner(p, true);
            const uint8_t name[3] = {uint8_t(0x0E + p), uint8_t(0x28 + p), 0};
            memcpy(GAME.funcs.getPartnerStats(p)->name, name, sizeof name);
            GAME.party[place++] = p;
        }
    }
    PartnerNameScreen* screen() {
        if (GAME.mode != 0x0B00 || !ROOT_TASK || !ROOT_TASK->children[0]) return nullptr;
        Task* s = ROOT_TASK->children[0];
        return s->children ? (PartnerNameScreen*)s->children[0] : nullptr;
    }
    PartnerMenu* menu() { return screen() ? (PartnerMenu*)screen()->task.children[VKNAME_CHILD_MENU] : nullptr; }
    NameEntry* entry() { return screen() ? (NameEntry*)screen()->task.children[VKNAME_CHILD_NAME] : nullptr; }
    void toMenu() {
        ASSERT_TRUE(scene.until([&] { return menu() && menu()->task.state == TASK_RUNNING && menu()->task.substate == CHOOSING; }));
    }
    void toKeyboard() {
        ASSERT_TRUE(scene.until([&] {
            return entry() && entry()->task.state == TASK_RUNNING && entry()->task.substate == NAME_ENTRY_INPUT;
        }));
    }
    bool drew(int32_t sheet, int32_t frame, int32_t x = -1, int32_t y = -1, int32_t depth = -1) {
        return std::any_of(scene.drawn.begin(), scene.drawn.end(), [&](const qzktest::Drawn& d) {
            return d.sheet == sheet && d.frame == frame && (x < 0 || (d.x == x && d.y == y)) && (depth < 0 || d.depth == depth);
        });
    }
    std::string nameOf(int32_t partner) { return GAME.funcs.getPartnerStats(partner)->name; }
    LabScene scene;
};

TEST_F(PartnerNaming, MenuListsTheMembersAndUpFromTheFirstGoesToTheLast) {
    open({2, 5});
    toMenu();
    Task** w = menu()->task.children;
    EXPECT_EQ(2, menu()->partyCount);
    EXPECT_EQ("t1", LabScene::shown(w[0]));
    EXPECT_EQ("t2", LabScene::shown(w[1]));
    EXPECT_EQ(nameOf(2), LabScene::shown(w[2]));
    EXPECT_EQ(nameOf(5), LabScene::shown(w[3]));
    EXPECT_EQ("", LabScene::shown(w[4]));
    scene.frame();
    // The backdrop, the two slot frames and the selection bar on the first.
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, VKNAME_BACKDROP_FRAME, 0, 0, 7));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 31, 32, 53, 1));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 31, 32, 96, 1));
    EXPECT_FALSE(drew(qzktest::SHEET_LAB, 31, 32, 139, 1));
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 32, 28, 49, 2));

    scene.press(UP);
    EXPECT_EQ(1, STVKNAME_funcs.partner);
    EXPECT_TRUE(drew(qzktest::SHEET_LAB, 32, 28, 92, 2));
    scene.press(DOWN);
    EXPECT_EQ(0, STVKNAME_funcs.partner);
    scene.press(DOWN);
    EXPECT_EQ(1, STVKNAME_funcs.partner);
    EXPECT_EQ(3, std::count(scene.sounds.begin(), scene.sounds.end(), 0x4001B));
}

// The members' names are drawn in the name style built from the font: each
// glyph centred in its cell and three pixels lower than running text.
TEST_F(PartnerNaming, MembersNamesUseTheNameStyleFromTheFont) {
    open({2});
    toMenu();
    TextWindow* w = (TextWindow*)menu()->task.children[2];
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(&STVKNAME_menuStyle, w->style);
    for (int32_t row : {0, 12, 100}) {
        const Glyph& font = FONT_GLYPHS_1[row];
        const Glyph& g = STVKNAME_menuStyle.glyphs[row];
        ASSERT_NE(FONT_PAGE_EMPTY, font.page);
        EXPECT_EQ(font.u, g.u);
        EXPECT_EQ(font.v, g.v);
        EXPECT_EQ((14 - font.advance) / 2, g.dx) << row;
        EXPECT_EQ(font.dy + 3, g.dy) << row;
    }
}

TEST_F(PartnerNaming, TypedNameLandsInThePartnersRecord) {
    open({2, 5});
    toMenu();
    scene.press(DOWN);
    scene.press(CONFIRM);
    toKeyboard();
    EXPECT_EQ(5, entry()->partner);
    EXPECT_EQ(LANGUAGE == 0 ? 5 : 8, entry()->editor.maxLength);
    Task** w = entry()->task.children;
    EXPECT_EQ("k1", LabScene::shown(w[0]));
    // The name window shows the name as edited: two-byte characters and blanks.
    const NameEditor& ed = entry()->editor;
    EXPECT_EQ(std::string((const char*)ed.name, 2 * (size_t)ed.maxLength), LabScene::shown(w[1]));
    uint8_t current[2 * NAME_ENTRY_CHARS + 1] = {};
    entry()->getName(entry(), current, (int32_t)sizeof current - 1);
    EXPECT_EQ(nameOf(5), std::string((const char*)current));
    scene.frame();
    // The key panel and the portrait of partner 5 (frames 0 1 2 1).
    EXPECT_TRUE(drew(qzktest::SHEET_ICON, 37, 29, 84));
    EXPECT_TRUE(drew(qzktest::SHEET_ICON, 0, 34, 48) || drew(qzktest::SHEET_ICON, 1, 34, 48) ||
                drew(qzktest::SHEET_ICON, 2, 34, 48));

    // The first two keys of the top row over the old name, then the end key.
    const KeyPage& page = entry()->editor.keyboard.pages[entry()->editor.page];
    const std::string typed = {(char)page.cells[0][0].code, (char)page.cells[0][1].code};
    scene.press(CONFIRM);
    scene.press(RIGHT);
    scene.press(CONFIRM);
    scene.press(START);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return menu() && menu()->task.substate == CHOOSING; }));
    EXPECT_EQ(nullptr, entry());
    EXPECT_EQ(typed, nameOf(5));
    EXPECT_EQ(std::string("\x10\x2a"), nameOf(2));
    // The menu comes back on the member just named, with the new name.
    EXPECT_EQ(1, STVKNAME_funcs.partner);
    EXPECT_EQ(nameOf(5), LabScene::shown(menu()->task.children[3]));
}

TEST_F(PartnerNaming, BlankNameIsRefusedAndTheKeyboardComesBack) {
    open({3});
    toMenu();
    scene.press(CONFIRM);
    toKeyboard();
    const std::string before = nameOf(3);
    // Cursor to the second place, erase both letters, then the end key.
    scene.press(START);
    scene.press(LEFT);
    scene.press(CONFIRM);
    scene.press(CANCEL);
    scene.press(CANCEL);
    scene.press(START);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return entry() && entry()->task.substate == MESSAGE_READING; }));
    EXPECT_EQ("k18", LabScene::shown(entry()->task.children[12]));
    scene.press(CONFIRM);
    toKeyboard();
    EXPECT_EQ(before, nameOf(3));
    EXPECT_EQ("", LabScene::shown(entry()->task.children[12]));
}

TEST_F(PartnerNaming, CancelFadesOutToTheFieldAndTheNextVisitStartsOnTheFirstMember) {
    open({1, 4, 6});
    toMenu();
    scene.press(UP);
    EXPECT_EQ(2, STVKNAME_funcs.partner);
    scene.press(CANCEL);
    EXPECT_EQ(-1, screen()->choice);
    ScreenFade* fade = (ScreenFade*)screen()->task.children[VKNAME_CHILD_FADE];
    ASSERT_NE(nullptr, fade);
    int32_t frames = 0;
    while (GAME.nextMode == 0 && frames < 100) {
        scene.frame();
        frames++;
    }
    EXPECT_EQ(0x0205, GAME.nextMode);
    EXPECT_EQ(0, GAME.modeArg);
    // 30 frames of darkening, then the fader holds and the root ends.
    EXPECT_GE(frames, 30);
    EXPECT_LT(frames, 35);
    ASSERT_TRUE(scene.until([&] { return GAME.mode == 0x0205; }));

    GAME.funcs.requestMode(0x0B00, 0);
    toMenu();
    EXPECT_EQ(0, STVKNAME_funcs.partner);
    EXPECT_EQ(3, menu()->partyCount);
}

// A partner past the eight portrait rows (one a mod added) draws through the
// partner-art hooks and never reads past the table.
TEST_F(PartnerNaming, PartnerPastThePortraitRowsReadsNoRow) {
    open({0});
    toMenu();
    scene.press(CONFIRM);
    toKeyboard();
    entry()->partner = 8;
    for (int i = 0; i < 60; i++) scene.frame();
    for (int32_t f = 0; f <= 28; f++) EXPECT_FALSE(drew(qzktest::SHEET_ICON, f, 34, 48)) << f;
    EXPECT_TRUE(drew(qzktest::SHEET_ICON, 30, 32, 46));
}

// A gap in the party lists the filled places only.
TEST_F(PartnerNaming, GapInThePartyListsTheFilledPlaces) {
    open({});
    qzktest::setPartner(7, true);
    GAME.party[2] = 7;
    toMenu();
    EXPECT_EQ(1, menu()->partyCount);
    EXPECT_EQ(nameOf(7), LabScene::shown(menu()->task.children[2]));
    scene.press(CONFIRM);
    toKeyboard();
    EXPECT_EQ(7, entry()->partner);
}

}  // namespace

namespace {

// Sheets and texts of random bytes and random buttons: the screens neither
// crash nor read outside what they were served.
TEST_F(PartnerNaming, RunsOverFilesOfRandomBytes) {
    open({0, 6, 7});
    uint32_t seed = 51;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int32_t f : {(int32_t)VKNAME_SHEET_FILE, (int32_t)VKNAME_ARCHIVE_FILE, (int32_t)VKNAME_KEYS_SHEET_FILE, (int32_t)VKNAME_KEYS_FILE,
                      (int32_t)VKNAME_TEXT_BASE + LANGUAGE, (int32_t)VKNAME_KEY_TEXT_BASE + LANGUAGE})
        for (uint8_t& b : scene.served->files[f]) b = uint8_t(next() >> 16);
    const uint16_t buttons[] = {UP, DOWN, LEFT, RIGHT, START, CONFIRM, CONFIRM, 0};
    scene.frame();
    for (int i = 0; i < 900 && GAME.mode == 0x0B00; i++) scene.frame(buttons[(next() >> 16) % 8]);
    EXPECT_EQ(0x0B00, GAME.mode);
    for (int32_t p : {0, 6, 7}) EXPECT_LT(strnlen(GAME.funcs.getPartnerStats(p)->name, 24), 24u);
}

}  // namespace
