// The player-naming screen run in the program's main loop over served disc
// files and driven by the pad: the welcome dialog, typing a name, the
// starter-team list with its scroll bar, the confirmation with its count,
// and what the end stores.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "engine/text_window.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/menus/lab_scene.h"
#include "menus/player_name.h"
#include "pc/partner_registry.h"

using qzktest::LabScene;

namespace {

enum : uint16_t {
    START = 1u << 3,
    UP = 1u << 4,
    RIGHT = 1u << 5,
    DOWN = 1u << 6,
    LEFT = 1u << 7,
    CONFIRM = 1u << 13,
    CANCEL = 1u << 14,
};

class NamingRun : public ::testing::Test {
  protected:
    void SetUp() override { memcpy(&saved, &GAME, sizeof saved); }
    void TearDown() override {
        scene.end();
        pcStarterPartiesReset();
        memcpy(&GAME, &saved, sizeof saved);
    }
    void open() {
        scene.begin(0x0500, 0);
        scene.capturedLayer = PLNMET_LAYER;
        PAD.resetButtonMap(0);
        auto& f = scene.served->files;
        f[PLNMET_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        f[PLNMET_KEYS_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_ICON)});
        f[PLNMET_BACKDROP_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_SYSTEM)});
        for (int32_t file : {PLNMET_PICTURES_FILE, PLNMET_BACKDROP_FILE, PLNMET_KEYS_FILE})
            f[file] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        f[PLNMET_TEXT_BASE + LANGUAGE] = qzktest::namedTable('n', 40);
        f[PLNMET_NAMES_BASE + LANGUAGE] = qzktest::namedTable('m', 20);
        f[PLNMET_KEY_TEXT_BASE + LANGUAGE] = qzktest::namedTable('k', 20);
        memset(GAME.name, 0, sizeof GAME.name);
    }
    PlayerNameScreen* screen() {
        if (GAME.mode != 0x0500 || !ROOT_TASK || !ROOT_TASK->children[0]) return nullptr;
        Task* s = ROOT_TASK->children[0];
        return s->children ? (PlayerNameScreen*)s->children[0] : nullptr;
    }
    Task* child(int32_t slot) { return screen() ? screen()->task.children[slot] : nullptr; }
    NameEntry* entry() { return (NameEntry*)child(PLNMET_CHILD_NAME); }
    PartnerChoice* team() { return (PartnerChoice*)child(PLNMET_CHILD_PARTNERS); }
    NameConfirm* confirm() { return (NameConfirm*)child(PLNMET_CHILD_CONFIRM); }
    bool typing() { return entry() && entry()->task.state == TASK_RUNNING && entry()->task.substate == 2 && entry()->active; }
    bool choosing() { return team() && team()->task.state == TASK_RUNNING && team()->task.substate == 0; }
    bool asking() { return confirm() && confirm()->task.state == TASK_RUNNING && confirm()->task.substate == 0; }
    // Through the welcome dialog, confirming its pages, to the keyboard.
    void toKeyboard() {
        ASSERT_TRUE(scene.until([&] { return screen() && child(PLNMET_CHILD_DIALOG); }));
        EXPECT_EQ(STPLNMET_updateWelcome, child(PLNMET_CHILD_DIALOG)->update);
        for (int i = 0; i < 60 && !typing(); i++) {
            scene.press(CONFIRM);
            scene.until([&] { return typing(); }, 20);
        }
        ASSERT_TRUE(typing());
        EXPECT_EQ(STPLNMET_updateNameEntry, entry()->task.update);
    }
    std::string tab(int i) { return LabScene::shown(child(PLNMET_CHILD_TABS + i)); }
    int32_t tabPalette(int i) { return LabScene::palette(child(PLNMET_CHILD_TABS + i)); }
    size_t soundCount(int32_t code) { return (size_t)std::count(scene.sounds.begin(), scene.sounds.end(), code); }
    std::vector<const qzktest::Drawn*> quads(int32_t depth) {
        std::vector<const qzktest::Drawn*> out;
        for (const qzktest::Drawn& d : scene.drawn)
            if (d.depth == depth && (d.code & 0xFC) == 0x38) out.push_back(&d);
        return out;
    }

    LabScene scene;
    GameState saved;
};

TEST_F(NamingRun, NameTeamAndConfirmationReachTheGameState) {
    open();
    toKeyboard();
    EXPECT_EQ("n3", tab(0));
    EXPECT_EQ(0, tabPalette(0));
    EXPECT_EQ(1, tabPalette(1));
    // The first two keys; Start parks on the end key, which accepts.
    scene.press(CONFIRM);
    scene.press(RIGHT);
    scene.press(CONFIRM);
    EXPECT_EQ(2, entry()->editor.cursor);
    scene.press(START);
    EXPECT_EQ(13, entry()->editor.column);
    EXPECT_EQ(6, entry()->editor.row);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return choosing(); }, 20));
    EXPECT_EQ(STPLNMET_updateChoice, team()->task.update);
    EXPECT_EQ(TASK_LEAVING, entry()->task.state);
    EXPECT_EQ(1, screen()->page);
    // Three disc teams: no scroll bar, and the list stops at its ends.
    scene.press(UP);
    EXPECT_EQ(0, team()->choice);
    for (int i = 0; i < 3; i++) scene.press(DOWN);
    EXPECT_EQ(2, team()->choice);
    EXPECT_TRUE(quads(5).empty());
    scene.press(UP);
    EXPECT_EQ("n11", LabScene::shown(team()->task.children[CHOICE_WIN_NAME]));
    EXPECT_EQ("m7", LabScene::shown(team()->task.children[CHOICE_WIN_PARTNERS + 2 * 2]));  // partner 6
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return asking(); }, 20));
    EXPECT_EQ(STPLNMET_updateConfirm, confirm()->task.update);
    EXPECT_EQ(1, confirm()->choice);
    EXPECT_EQ("n22", LabScene::shown(confirm()->task.children[CONFIRM_WIN_MESSAGE]));
    // Up on yes plays nothing; yes counts 1 to 100, one tick each.
    scene.press(UP);
    EXPECT_EQ(0u, soundCount(MENU_SOUND_CURSOR));
    size_t ticks = soundCount(MENU_SOUND_TICK);
    scene.press(CONFIRM);
    EXPECT_EQ(1, confirm()->task.substate);
    scene.frame();
    EXPECT_EQ(1, confirm()->progress);
    scene.until([&] { return confirm()->progress == 41; }, 60);
    // At 41 the bar is 152 * 41 * 41 / 4096 pixels wide, from x 84.
    std::vector<const qzktest::Drawn*> bar = quads(5);
    ASSERT_EQ(1u, bar.size());
    EXPECT_EQ(84, bar[0]->x);
    EXPECT_EQ(84 + 152 * 41 * 41 / 4096, bar[0]->x3);
    ASSERT_TRUE(scene.until([&] { return confirm() && confirm()->task.substate == 2; }, 120));
    EXPECT_EQ(100u, soundCount(MENU_SOUND_TICK) - ticks);
    EXPECT_EQ(1u, soundCount(PLNMET_SOUND_DONE));
    EXPECT_EQ("n30", LabScene::shown(confirm()->task.children[CONFIRM_WIN_MESSAGE]));
    int waited = 0;
    while (confirm() && confirm()->task.substate == 2 && waited < 200) scene.frame(), waited++;
    EXPECT_EQ(121, waited);
    ASSERT_TRUE(scene.until([&] { return GAME.mode != 0x0500; }, 200));
    EXPECT_EQ(PLNMET_NEXT_MODE, GAME.mode);
    EXPECT_EQ(1, GAME.partySet);
    EXPECT_EQ(2, GAME.funcs.getPartyMember(0));
    EXPECT_EQ(3, GAME.funcs.getPartyMember(1));
    EXPECT_EQ(6, GAME.funcs.getPartyMember(2));
    // The first two keys of the first kana page (the test runs in Japanese).
    EXPECT_EQ(0x43, (uint8_t)GAME.name[0]);
    EXPECT_EQ(0x45, (uint8_t)GAME.name[1]);
    EXPECT_EQ(0, GAME.name[2]);
}

TEST_F(NamingRun, BackingOutKeepsTheNameAndResetsTheList) {
    open();
    toKeyboard();
    // An empty name is refused with the message box.
    scene.press(START);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return entry()->task.substate == 22; }, 30));
    EXPECT_EQ("k18", LabScene::shown(entry()->task.children[12]));
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return typing(); }, 30));
    // Three keys of the third row, then on to the list and back.
    // From the end key: down wraps to the top row, left to its first key.
    scene.press(DOWN);
    EXPECT_EQ(0, entry()->editor.row);
    for (int i = 0; i < 15 && entry()->editor.column != 0; i++) scene.press(LEFT);
    scene.press(DOWN);
    scene.press(DOWN);
    ASSERT_EQ(0, entry()->editor.column);
    ASSERT_EQ(2, entry()->editor.row);
    for (int i = 0; i < 3; i++) {
        scene.press(CONFIRM);
        scene.press(RIGHT);
    }
    scene.press(START);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return choosing(); }, 20));
    EXPECT_EQ(3, entry()->editor.cursor);
    scene.press(DOWN);
    EXPECT_EQ(1, team()->choice);
    scene.press(CANCEL);
    ASSERT_TRUE(scene.until([&] { return typing(); }, 20));
    EXPECT_EQ(0, team()->choice);
    EXPECT_EQ(0, screen()->page);
    EXPECT_EQ(3, entry()->editor.cursor);
    // Forward again, to the confirmation, and back from it.
    scene.press(START);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return choosing(); }, 20));
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return asking(); }, 20));
    scene.press(DOWN);
    EXPECT_EQ(1, confirm()->cursor);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return choosing(); }, 20));
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return asking(); }, 20));
    EXPECT_EQ(0, confirm()->cursor);  // yes again
    EXPECT_EQ(0x0500, GAME.mode);
}

TEST_F(NamingRun, EightTeamsScrollUnderSixRows) {
    open();
    for (int i = 0; i < 5; i++) {
        const int32_t members[3] = {0, 1, 2};
        ASSERT_GE(pcStarterPartyAdd(("extra" + std::to_string(i)).c_str(), members), 0);
    }
    ASSERT_EQ(8, pcStarterPartyCount());
    // Frame 7 as the disc draws it: one box part three times, 24 apart.
    std::vector<SheetPart> parts;
    std::vector<SheetFrame> frames;
    for (int16_t k = 0; k < 96; k++) {
        parts.push_back(SheetPart{(int16_t)(8 * (k % 32)), (int16_t)(8 * (k / 32)), 8, 8, 0, 0, 0});
        frames.push_back(SheetFrame{(uint8_t)k, 0, -1, {{k, 0, 0}}});
    }
    frames[7].entries = {{7, 0, 0}, {7, 0, 24}, {7, 0, 48}};
    scene.served->files[PLNMET_SHEET_FILE] = qzktest::entryFile({buildSpriteSheet(parts, frames)});
    toKeyboard();
    scene.press(CONFIRM);
    scene.press(START);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return choosing(); }, 20));
    for (int i = 0; i < 6; i++) scene.press(DOWN);
    EXPECT_EQ(6, team()->choice);
    EXPECT_EQ(1, team()->top);
    scene.frame();
    // The thumb (depth 5) is 108 of a 144-pixel track (depth 6), its top at 66.
    std::vector<const qzktest::Drawn*> thumb = quads(5), track = quads(6);
    ASSERT_EQ(1u, thumb.size());
    ASSERT_EQ(1u, track.size());
    EXPECT_EQ(6, thumb[0]->x);
    EXPECT_EQ(66, thumb[0]->y);
    EXPECT_EQ(66 + 108, thumb[0]->y3);
    EXPECT_EQ(48 + 144, track[0]->y3);
    // Rows 4 to 6 get boxes of their own beside frame 7's three.
    int32_t boxes = 0;
    for (const qzktest::Drawn& d : scene.drawn)
        if (d.depth == 6 && d.sheet == qzktest::SHEET_LAB && d.frame == 7) boxes++;
    EXPECT_EQ(6, boxes);  // frame 7's three and one for each further row
    scene.press(CANCEL);
    ASSERT_TRUE(scene.until([&] { return typing(); }, 20));
    EXPECT_EQ(0, team()->top);
}

// A short sheet whose frame 7 names a box part past its end: with eight
// teams the further rows' boxes would copy that part, so neither they nor
// frame 7 draw, the fault is named once, and the list still scrolls (the
// sanitizers see any read past the sheet's file).
TEST_F(NamingRun, EightTeamsOverAShortSheetDrawNoBoxAndNameTheFaultOnce) {
    open();
    for (int i = 0; i < 5; i++) {
        const int32_t members[3] = {0, 1, 2};
        ASSERT_GE(pcStarterPartyAdd(("extra" + std::to_string(i)).c_str(), members), 0);
    }
    std::vector<SheetPart> parts;
    std::vector<SheetFrame> frames;
    for (int16_t k = 0; k < 8; k++) {
        parts.push_back(SheetPart{(int16_t)(8 * k), 0, 8, 8, 0, 0, 0});
        frames.push_back(SheetFrame{(uint8_t)k, 0, -1, {{k, 0, 0}}});
    }
    // Part 20000 would lie 280000 bytes into a sheet of a few hundred.
    frames[7].entries = {{20000, 0, 0}, {20000, 0, 24}, {20000, 0, 48}};
    scene.served->files[PLNMET_SHEET_FILE] = qzktest::entryFile({buildSpriteSheet(parts, frames)});
    testing::internal::CaptureStderr();
    toKeyboard();
    scene.press(CONFIRM);
    scene.press(START);
    scene.press(CONFIRM);
    ASSERT_TRUE(scene.until([&] { return choosing(); }, 20));
    for (int i = 0; i < 6; i++) scene.press(DOWN);
    scene.frame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(6, team()->choice);
    EXPECT_EQ(1, team()->top);
    for (const qzktest::Drawn& d : scene.drawn) EXPECT_FALSE(d.sheet == qzktest::SHEET_LAB && d.frame == 7);
    const std::string line = "frame id 7 names a part that lies past the sheet; drawn as nothing (said once)\n";
    const size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find(line, first + 1)) << log;
}

// The typed letter shows in the name window in the name style: the font's
// glyph, centred in its cell and three pixels lower.
TEST_F(NamingRun, TheNameDrawsTheFontsGlyphsInItsCells) {
    open();
    toKeyboard();
    scene.press(CONFIRM);  // the first key of the first page, game code 0x43
    ASSERT_EQ(1, entry()->editor.cursor);
    scene.frame();
    const Glyph& font = FONT_GLYPHS_1[0x43 - 4];
    ASSERT_NE(FONT_PAGE_EMPTY, font.page);
    const qzktest::Drawn* glyph = nullptr;
    for (const qzktest::Drawn& d : scene.drawn)
        if ((d.code & 0xFC) == 0x64 && d.u == font.u && d.v == font.v && d.w == font.w && d.h == font.h) glyph = &d;
    ASSERT_NE(nullptr, glyph);
    EXPECT_EQ(75 + (14 - font.advance) / 2, glyph->x);
    EXPECT_EQ(64 + font.dy + 3, glyph->y);
}

// Without the font's layout the name windows draw no glyphs and say so once;
// the keyboard still types.
TEST_F(NamingRun, WithoutTheFontLayoutTheNameDrawsNoGlyphsAndSaysSoOnce) {
    std::vector<Glyph> glyphs(FONT_GLYPHS_1, FONT_GLYPHS_1 + FONT_GLYPH_ROWS);
    std::vector<Glyph> icons(FONT_ICONS_1, FONT_ICONS_1 + FONT_ICON_ROWS);
    open();
    for (Glyph& g : FONT_GLYPHS_1) g.page = FONT_PAGE_EMPTY;
    for (Glyph& g : FONT_ICONS_1) g.page = FONT_PAGE_EMPTY;
    testing::internal::CaptureStderr();
    toKeyboard();
    scene.press(CONFIRM);
    scene.frame();
    entry()->hide(entry(), 1);
    entry()->hide(entry(), 0);
    scene.frame();
    std::string log = testing::internal::GetCapturedStderr();
    std::copy(glyphs.begin(), glyphs.end(), FONT_GLYPHS_1);
    std::copy(icons.begin(), icons.end(), FONT_ICONS_1);
    EXPECT_EQ(1, entry()->editor.cursor);
    const Glyph& font = glyphs[0x43 - 4];
    for (const qzktest::Drawn& d : scene.drawn)
        EXPECT_FALSE((d.code & 0xFC) == 0x64 && d.u == font.u && d.v == font.v && d.w == font.w && d.h == font.h);
    const std::string line = "[naming] the font layout is not installed: the name windows draw no glyphs\n";
    size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find(line, first + 1)) << log;
}

// Files of random bytes in place of the screen's own, and the pad pressed
// in a fixed cycle for 900 frames: the screen neither crashes nor reads
// past what it was given.
TEST_F(NamingRun, RandomFilesAndButtonsFor900Frames) {
    open();
    scene.randomFiles({PLNMET_SHEET_FILE, PLNMET_PICTURES_FILE, PLNMET_BACKDROP_FILE, PLNMET_BACKDROP_SHEET_FILE,
                       PLNMET_KEYS_SHEET_FILE, PLNMET_KEYS_FILE, PLNMET_TEXT_BASE + LANGUAGE, PLNMET_NAMES_BASE + LANGUAGE,
                       PLNMET_KEY_TEXT_BASE + LANGUAGE},
                      11);
    const uint16_t cycle[] = {CONFIRM, 0, RIGHT, DOWN, 0, CONFIRM, LEFT, UP, CANCEL, 0, 0, CONFIRM, 1u << 3};
    for (int i = 0; i < 900; i++) scene.frame(cycle[i % 13]);
    SUCCEED();
}

}  // namespace
