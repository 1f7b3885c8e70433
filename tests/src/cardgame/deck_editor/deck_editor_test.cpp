#include "cardgame/deck_editor.h"

#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/menus/card_files.h"
#include "fixtures/menus/lab_scene.h"
#include "pc/ext_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using qzktest::LabScene;

namespace {

enum { MOVE_SOUND = 0x4001B, CARD_SOUND = 0x4001C };
enum : uint16_t { START = 1u << 3 };

// The deck editor in the main loop, entered from the card shop of shop 55
// over served files: the shop's sheet, texts naming their entries (card
// names "n<card>", card texts "c<card>", the shop's "a<n>", the keyboard's
// "k<n>") and card files whose colour is 1 + card mod 6; card 3 is an
// option card. Deck d holds cards 40d + 1 to 40d + 40 unless a test says
// otherwise; the player owns one copy of each card of deck 0.
class DeckEditorTest : public ::testing::Test {
  protected:
    void TearDown() override {
        scene.end();
        for (int32_t c = 0; c < pcCardTotal(); c++) *pcCardCountRef(c) = 0;
    }
    void open() {
        scene.begin(0x0400, 55);
        GAME.mode = 0x1300;  // the mode it is entered from
        PAD.resetButtonMap(0);
        auto& f = scene.served->files;
        f[CRDDEK_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        f[CRDDEK_ARCHIVE_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        f[CRDDEK_KEYS_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        f[NAME_KEYS_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_ICON)});
        f[CRDDEK_NAME_BASE + LANGUAGE] = qzktest::namedTable('n', 340);
        f[CRDDEK_CARD_TEXT_BASE + LANGUAGE] = qzktest::namedTable('c', 340);
        f[CRDDEK_TEXT_BASE + LANGUAGE] = qzktest::namedTable('a', 40);
        f[CRDDEK_KEY_TEXT_BASE + LANGUAGE] = qzktest::namedTable('k', 20);
        qzktest::serveCardFiles(scene.served, [](int32_t card, CardImage* c) {
            c->color = uint8_t(1 + card % 6);
            c->ap = uint8_t(card % 100);
            c->hp = uint8_t(card * 7 % 100);
            c->kind = card == 3 ? 1 : 0;
            c->points = uint8_t(card % 50);
        });
        for (int32_t d = 0; d < CRDDEK_DECKS; d++) {
            memset(GAME.decks[d].name, 0, sizeof GAME.decks[d].name);
            const char name[3] = {char(0x0E + d), char(0x28 + d), 0};
            memcpy(GAME.decks[d].name, name, sizeof name);
            for (int32_t i = 0; i < CRDDEK_PLACES; i++) {
                GAME.decks[d].cards[i] = int16_t(40 * d + i + 1);
                if (d == 0) *pcCardCountRef(i + 1) = 1;
            }
        }
    }
    DeckScreen* screen() {
        if (GAME.mode != 0x0400 || !ROOT_TASK || !ROOT_TASK->children[0]) return nullptr;
        Task* s = ROOT_TASK->children[0];
        return s->children ? (DeckScreen*)s->children[0] : nullptr;
    }
    Task* child() { return screen() ? screen()->task.children[CRDDEK_SCREEN_CHILD] : nullptr; }
    DeckEditor* editor() { return screen() && screen()->renaming == 0 ? (DeckEditor*)child() : nullptr; }
    NameEntry* entry() { return screen() && screen()->renaming == 1 ? (NameEntry*)child() : nullptr; }
    std::string shownOnScreen(int32_t slot) { return LabScene::shown(screen()->task.children[slot]); }
    std::string shownInEditor(int32_t slot) { return LabScene::shown(editor()->task.children[slot]); }
    void toDeckChoice() {
        ASSERT_TRUE(scene.until([&] {
            return screen() && screen()->task.state == TASK_RUNNING && screen()->task.substate == CRDDEK_CHOOSING_DECK;
        }));
    }
    void toSubstate(int32_t substate) {
        ASSERT_TRUE(scene.until([&] { return editor() && editor()->task.substate == substate; }));
    }
    // Picks deck `deck` and the option (0 edit, 1 rename).
    void choose(int32_t deck, int32_t option) {
        toDeckChoice();
        for (int32_t i = 0; i < deck; i++) scene.press(CRDDEK_DOWN);
        scene.press(CRDDEK_CONFIRM);
        ASSERT_TRUE(scene.until([&] { return screen()->task.substate == CRDDEK_CHOOSING_OPTION; }));
        if (option) scene.press(CRDDEK_DOWN);
        scene.press(CRDDEK_CONFIRM);
    }
    void toPlaces(int32_t deck) {
        choose(deck, 0);
        toSubstate(CRDDEK_CHOOSING_PLACE);
    }
    void toList() {
        scene.press(CRDDEK_CONFIRM);
        toSubstate(CRDDEK_CHOOSING_CARD);
    }
    void moveTo(int32_t column, int32_t row) {
        while (editor()->row < row) scene.press(CRDDEK_DOWN);
        while (editor()->column < column) scene.press(CRDDEK_RIGHT);
    }
    long count(int32_t sound) { return std::count(scene.sounds.begin(), scene.sounds.end(), sound); }
    LabScene scene;
};

// Files of random bytes in place of the deck screen's sheet, pictures and
// texts, and the pad pressed in a fixed cycle for 900 frames (renaming and
// editing included): the screens neither crash nor read past what they were
// given.
TEST_F(DeckEditorTest, RandomFilesAndButtonsFor900Frames) {
    open();
    scene.randomFiles({CRDDEK_SHEET_FILE, CRDDEK_ARCHIVE_FILE, CRDDEK_KEYS_FILE, NAME_KEYS_SHEET_FILE,
                       CRDDEK_NAME_BASE + LANGUAGE, CRDDEK_CARD_TEXT_BASE + LANGUAGE, CRDDEK_TEXT_BASE + LANGUAGE,
                       CRDDEK_KEY_TEXT_BASE + LANGUAGE},
                      47);
    const uint16_t cycle[] = {CRDDEK_CONFIRM, 0, CRDDEK_RIGHT, CRDDEK_DOWN, 0,         CRDDEK_CONFIRM, CRDDEK_LEFT,
                              CRDDEK_UP,      CRDDEK_CANCEL, 0,            CRDDEK_R1, CRDDEK_CONFIRM, START};
    for (int i = 0; i < 900; i++) scene.frame(cycle[i % 13]);
    SUCCEED();
}

TEST_F(DeckEditorTest, RowsShowNamesAndColourCountsAndCancelReturnsToTheShop) {
    open();
    toDeckChoice();
    for (int32_t d = 0; d < CRDDEK_DECKS; d++) {
        int32_t row = CRDDEK_SCREEN_ROWS + d * CRDDEK_ROW_WINDOWS, sum = 0;
        EXPECT_EQ(std::string(GAME.decks[d].name), shownOnScreen(row));
        for (int32_t j = 0; j < CRDDEK_COLOURS; j++) {
            int32_t expected = 0;
            for (int32_t c = 40 * d + 1; c <= 40 * d + 40; c++) expected += 1 + c % 6 == j + 1;
            EXPECT_EQ(std::to_string(expected), shownOnScreen(row + 1 + j)) << d << " colour " << j + 1;
            sum += screen()->kinds[d][j];
        }
        EXPECT_EQ(40, sum);
    }
    EXPECT_EQ("a25", shownOnScreen(CRDDEK_SCREEN_TITLE));
    scene.sounds.clear();
    scene.press(CRDDEK_UP);
    EXPECT_EQ(0, screen()->deck);
    for (int i = 0; i < 3; i++) scene.press(CRDDEK_DOWN);
    EXPECT_EQ(2, screen()->deck);
    EXPECT_EQ(2, count(MOVE_SOUND));

    // Cancel darkens over 10 frames, then the shop it came from comes back
    // with its shop number.
    scene.press(CRDDEK_CANCEL);
    int frames = 0;
    ASSERT_TRUE(scene.until([&] { return GAME.mode != 0x0400 || (++frames, false); }));
    EXPECT_GE(frames, 10);
    EXPECT_LE(frames, 18);
    EXPECT_EQ(0x1300, GAME.mode);
    EXPECT_EQ(55, GAME.funcs.getModeArg());
}

TEST_F(DeckEditorTest, RenamingWritesTheNameIntoTheDeckAtOnce) {
    open();
    // A name filling the whole field, without its end.
    memset(GAME.decks[1].name, 0x0E, sizeof GAME.decks[1].name);
    choose(1, 1);
    ASSERT_TRUE(scene.until([&] { return entry() && entry()->task.substate == NAME_ENTRY_INPUT; }));
    EXPECT_EQ(CRDDEK_NAME_LENGTH, entry()->editor.maxLength);
    EXPECT_EQ(NAME_PICTURE_NONE, entry()->mode);
    // Type B (column 1 of the capitals) over the first character, and end.
    scene.press(CRDDEK_RIGHT);
    scene.press(CRDDEK_CONFIRM);
    scene.press(START);
    scene.press(CRDDEK_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return screen() && screen()->task.state == TASK_RUNNING && !child(); }));
    const char* name = GAME.decks[1].name;
    EXPECT_NE(0, name[0]);
    EXPECT_NE(name[0], name[1]);
    for (int i = 2; i < CRDDEK_NAME_LENGTH; i++) EXPECT_EQ(name[1], name[i]);
    for (size_t i = CRDDEK_NAME_LENGTH; i < sizeof GAME.decks[1].name; i++) EXPECT_EQ(0, name[i]);
    toDeckChoice();
    EXPECT_EQ(std::string(name), shownOnScreen(int(CRDDEK_SCREEN_ROWS) + int(CRDDEK_ROW_WINDOWS)));
}

TEST_F(DeckEditorTest, StripLoadsOnePictureAFrameAndTheCursorKeepsToThePlaces) {
    open();
    choose(0, 0);
    ASSERT_TRUE(scene.until([&] { return editor() && editor()->task.children[CRDDEK_WIN_CARDS]; }));
    DeckCards* strip = (DeckCards*)editor()->task.children[CRDDEK_WIN_CARDS];
    int32_t first = strip->count;
    scene.frame();
    EXPECT_EQ(first + 1, strip->count);
    toSubstate(CRDDEK_CHOOSING_PLACE);
    EXPECT_EQ(40, strip->count);
    EXPECT_EQ("n1", shownInEditor(CRDDEK_WIN_CARD_NAME));
    std::string hint = shownInEditor(CRDDEK_WIN_HINT);
    EXPECT_TRUE(hint == "a28" || hint == "a31") << hint;
    scene.frame();
    // 40 colour frames (82 + colour) at the places' corners.
    int32_t frames = 0;
    for (const qzktest::Drawn& d : scene.drawn)
        if (d.sheet == qzktest::SHEET_LAB && d.frame >= 83 && d.frame <= 88 && d.depth == 5) frames++;
    EXPECT_EQ(40, frames);

    moveTo(8, 3);  // place 35: Down stays on row 3
    scene.press(CRDDEK_DOWN);
    EXPECT_EQ(3, editor()->row);
    EXPECT_EQ("n36", shownInEditor(CRDDEK_WIN_CARD_NAME));
    while (editor()->column > 0) scene.press(CRDDEK_LEFT);
    scene.press(CRDDEK_DOWN);  // place 36; Right stops at 39
    for (int i = 0; i < 6; i++) scene.press(CRDDEK_RIGHT);
    EXPECT_EQ(39, editor()->column + 9 * editor()->row);

    // R1 opens the details of card 40 (creature): points, AP and HP.
    scene.press(CRDDEK_R1);
    toSubstate(CRDDEK_CHOOSING_PLACE);
    EXPECT_EQ("40", shownInEditor(CRDDEK_WIN_POINTS));
    EXPECT_EQ("40", shownInEditor(CRDDEK_WIN_AP));
    EXPECT_EQ(std::to_string(40 * 7 % 100), shownInEditor(CRDDEK_WIN_HP));
    EXPECT_EQ("", shownInEditor(CRDDEK_WIN_EFFECT));
    // The hint takes turns with the second one every 60 ticks.
    hint = shownInEditor(CRDDEK_WIN_HINT);
    EXPECT_TRUE(hint == "a29" || hint == "a31") << hint;
}

TEST_F(DeckEditorTest, SparesCountTheEditedDeckOnlyAndAFifthCopyIsRefused) {
    open();
    // Deck 0 holds four copies of card 100 (of six owned); card 41 is also
    // in deck 1, which does not count.
    for (int32_t i = 0; i < 4; i++) GAME.decks[0].cards[i] = 100;
    *pcCardCountRef(100) = 6;
    *pcCardCountRef(41) = 2;
    toPlaces(0);
    EXPECT_EQ(2, editor()->owned[100]);
    EXPECT_EQ(2, editor()->owned[41]);
    // Offered: 1-4 (pushed out of the deck), 41 and 100, ascending.
    ASSERT_EQ(6, editor()->listCount);
    const int16_t offered[6] = {1, 2, 3, 4, 41, 100};
    for (int i = 0; i < 6; i++) EXPECT_EQ(offered[i], editor()->list[i]);

    moveTo(4, 0);  // card 5
    toList();
    EXPECT_EQ("n1", shownInEditor(CRDDEK_WIN_LINES));
    EXPECT_EQ("1", shownInEditor(CRDDEK_WIN_LINES + 2));
    EXPECT_EQ("c3", (scene.press(CRDDEK_DOWN), scene.press(CRDDEK_DOWN), shownInEditor(CRDDEK_WIN_LIST_EFFECT)));
    for (int i = 0; i < 3; i++) scene.press(CRDDEK_DOWN);
    EXPECT_EQ(5, editor()->listCursor);
    EXPECT_EQ("n100", shownInEditor(CRDDEK_WIN_LIST_CARD_NAME));
    scene.press(CRDDEK_CONFIRM);
    toSubstate(CRDDEK_REFUSED);
    EXPECT_EQ("a30", shownInEditor(CRDDEK_WIN_MESSAGE));
    EXPECT_EQ(5, GAME.decks[0].cards[4]);
    scene.press(CRDDEK_CONFIRM);
    toSubstate(CRDDEK_CHOOSING_CARD);

    // Card 41 goes in; the colours are counted again at once.
    scene.press(CRDDEK_UP);
    scene.press(CRDDEK_CONFIRM);
    toSubstate(CRDDEK_CHOOSING_PLACE);
    EXPECT_EQ(41, GAME.decks[0].cards[4]);
    int32_t sum = 0;
    for (int32_t j = 0; j < CRDDEK_COLOURS; j++) sum += screen()->kinds[0][j];
    EXPECT_EQ(40, sum);
    EXPECT_EQ(1, editor()->owned[41]);
    EXPECT_EQ(1, editor()->owned[5]);
}

TEST_F(DeckEditorTest, TwentyEntriesPageBySevenAndSortingOrdersTheDeck) {
    open();
    for (int32_t c = 1; c <= 40; c++) *pcCardCountRef(c) = 0;
    for (int32_t c = 200; c < 220; c++) *pcCardCountRef(c) = 1;
    for (int32_t i = 0; i < CRDDEK_PLACES; i++) GAME.decks[2].cards[i] = int16_t(120 - i);
    toPlaces(2);
    ASSERT_EQ(20, editor()->listCount);
    toList();
    ASSERT_NE(nullptr, editor()->task.children[CRDDEK_WIN_SCROLL_BAR]);
    const int32_t tops[] = {7, 12, 12};
    for (int32_t top : tops) {
        scene.press(CRDDEK_R1);
        EXPECT_EQ(top, editor()->listTop);
    }
    scene.press(CRDDEK_L1);
    EXPECT_EQ(5, editor()->listTop);
    scene.press(CRDDEK_L1);
    EXPECT_EQ(0, editor()->listTop);
    for (int i = 0; i < 8; i++) scene.press(CRDDEK_DOWN);  // past line 7 the top moves
    EXPECT_EQ(7, editor()->listCursor);
    EXPECT_EQ(1, editor()->listTop);
    scene.press(CRDDEK_CANCEL);
    toSubstate(CRDDEK_CHOOSING_PLACE);

    scene.press(CRDDEK_TRIANGLE);
    toSubstate(CRDDEK_CHOOSING_PLACE);
    for (int32_t i = 0; i < CRDDEK_PLACES; i++) EXPECT_EQ(81 + i, GAME.decks[2].cards[i]);

    // Leaving keeps every change; the rows reopen.
    scene.press(CRDDEK_CANCEL);
    toDeckChoice();
    EXPECT_EQ(nullptr, child());
    EXPECT_EQ(81, GAME.decks[2].cards[0]);
}

TEST_F(DeckEditorTest, CardNumbersOutsideTheCardsAreNeitherCountedNorOffered) {
    open();
    GAME.decks[0].cards[0] = -5;
    GAME.decks[0].cards[1] = 2000;
    GAME.decks[0].cards[2] = 900;  // no such card without added ones
    toPlaces(0);
    int32_t sum = 0;
    for (int32_t j = 0; j < CRDDEK_COLOURS; j++) sum += screen()->kinds[0][j];
    EXPECT_EQ(37, sum);
    for (int32_t i = 0; i < editor()->listCount; i++) EXPECT_LT(editor()->list[i], pcCardTotal());
    scene.press(CRDDEK_CONFIRM);
    toSubstate(CRDDEK_CHOOSING_CARD);
}

}  // namespace
