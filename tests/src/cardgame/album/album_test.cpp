/*
 * Drives the card album through the real main loop over served files and checks its paging,
 * cursor, info panel, grid turn and exit. Each test calls open() to start mode 0x1200 and mark
 * some cards as seen, then toBrowsing() before it reads any window, because the album's tasks come
 * up over several frames. Button presses go through scene, and results are read back from the
 * album's task tree, the text windows and the lists of sounds and drawn sprites. A page has twelve
 * slots, so page p starts at card 12 * p + 1.
 */
#include "cardgame/album.h"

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

// CARD_SOUND is expected when a page with a seen card comes in, MOVE_SOUND when the cursor really
// moves.
enum { CARD_SOUND = 0x4001C, MOVE_SOUND = 0x4001B };

// The album in the main loop over served files: its sheet, texts naming
// their entries (names "n<card>", card texts "c<card>", the album's own
// "a<n>") and card files whose records carry values made from the card
// number; card 3 is an option card, every other one a creature card.
class Album : public ::testing::Test {
  protected:
    void TearDown() override {
        scene.end();
        // The added-card count outlives a scene, so it is reset here; otherwise the 20 cards of
        // one test would change the page count of the next.
        pcExtStateSetCardCount(0);
    }
    void open(std::initializer_list<int32_t> seen, int32_t added = 0) {
        scene.begin(0x1200, 0);
        pcExtStateSetCardCount(added);
        scene.served->files[ALBUM_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        scene.served->files[ALBUM_ARCHIVE_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        scene.served->files[ALBUM_NAME_BASE + LANGUAGE] = qzktest::namedTable('n', 340);
        scene.served->files[ALBUM_CARD_TEXT_BASE + LANGUAGE] = qzktest::namedTable('c', 340);
        scene.served->files[ALBUM_TEXT_BASE + LANGUAGE] = qzktest::namedTable('a', 20);
        // The values differ by card so that a window showing the wrong card or field is caught:
        // card 69 gets points 69 % 50 = 19, which the level window shows.
        qzktest::serveCardFiles(scene.served, [](int32_t card, CardImage* c) {
            c->color = uint8_t(1 + card % 5);
            c->ap = uint8_t(card % 100);
            c->hp = uint8_t(card * 7 % 100);
            c->kind = card == 3 ? 1 : 0;
            c->points = uint8_t(card % 50);
        });
        for (int32_t card : seen) {
            *pcCardSeenRef(card) = 1;
            *pcCardCountRef(card) = int8_t(card % 9 + 1);
        }
    }
    // Null until the mode has started and its scene task has a child, so until() can poll it from
    // the first frame. The cast relies on the Task being the first member of CardAlbum.
    CardAlbum* album() {
        if (GAME.mode != 0x1200 || !ROOT_TASK || !ROOT_TASK->children[0]) return nullptr;
        Task* s = ROOT_TASK->children[0];
        return s->children ? (CardAlbum*)s->children[0] : nullptr;
    }
    CardAlbumGrid* grid() { return album() ? (CardAlbumGrid*)album()->task.children[ALBUM_WIN_GRID] : nullptr; }
    // Dereferences album() unchecked, so call it only once the album is up.
    std::string shown(int32_t window) { return LabScene::shown(album()->task.children[window]); }
    // Must return void, as ASSERT_TRUE leaves the function without a value.
    void toBrowsing() {
        ASSERT_TRUE(scene.until([&] {
            return album() && album()->task.state == TASK_RUNNING && album()->task.substate == ALBUM_BROWSING;
        }));
    }
    // At the first or last page a press changes nothing; the album is still browsing and the wait
    // ends at once.
    void turn(uint16_t button) {
        scene.press(button);
        toBrowsing();
    }
    // Looks through the sprites already drawn, so tests run a frame first to see the current
    // state.
    bool cursorDrawn() {
        return std::any_of(scene.drawn.begin(), scene.drawn.end(), [](const qzktest::Drawn& d) {
            return d.depth == 5 && d.sheet == qzktest::SHEET_LAB && d.frame == 7;
        });
    }
    long count(int32_t sound) { return std::count(scene.sounds.begin(), scene.sounds.end(), sound); }
    LabScene scene;
};

TEST_F(Album, FirstPageShowsTheCardAndTheCursorSkipsUnseenCards) {
    open({1, 3});
    toBrowsing();
    EXPECT_EQ(27, album()->pageCount);
    EXPECT_EQ("a1", shown(ALBUM_WIN_TITLE));
    EXPECT_EQ("1", shown(ALBUM_WIN_PAGE));
    EXPECT_EQ("27", shown(ALBUM_WIN_PAGE_COUNT));
    EXPECT_EQ("", shown(ALBUM_WIN_PREV));
    EXPECT_EQ("a4", shown(ALBUM_WIN_NEXT));
    EXPECT_EQ(0, album()->slot);
    EXPECT_EQ("n1", shown(ALBUM_WIN_NAME));
    // Card 1 was given 1 % 9 + 1 = 2 copies.
    EXPECT_EQ("2", shown(ALBUM_WIN_COUNT));
    EXPECT_EQ("1", shown(ALBUM_WIN_LEVEL));
    EXPECT_EQ("1", shown(ALBUM_WIN_STAT1));
    EXPECT_EQ("7", shown(ALBUM_WIN_STAT2));
    EXPECT_EQ("", shown(ALBUM_WIN_TEXT));
    EXPECT_EQ(1, count(CARD_SOUND));

    // Right passes card 2 (unseen) to card 3, an option card with its text.
    scene.press(ALBUM_RIGHT);
    EXPECT_EQ(2, album()->slot);
    EXPECT_EQ("c3", shown(ALBUM_WIN_TEXT));
    EXPECT_EQ("", shown(ALBUM_WIN_LEVEL));
    EXPECT_EQ("", shown(ALBUM_WIN_STAT1));
    // Nothing seen right of it: the cursor stays; Down finds nothing below.
    scene.press(ALBUM_RIGHT);
    EXPECT_EQ(2, album()->slot);
    scene.press(ALBUM_DOWN);
    EXPECT_EQ(2, album()->slot);
    // Three presses but one sound: the two that found no seen card stay silent.
    EXPECT_EQ(1, count(MOVE_SOUND));
    scene.frame();
    EXPECT_TRUE(cursorDrawn());
}

TEST_F(Album, InfoPanelFollowsThePagesContentAndEmptyPagesDoNotTurnTheGrid) {
    open({1, 69, 112});
    toBrowsing();
    turn(ALBUM_R1);  // page 1: no card, the panel closes, the grid turns
    EXPECT_EQ(0, album()->pageHasCards);
    // turn() waits for the album alone; the grid is a task of its own and may still be turning.
    ASSERT_TRUE(scene.until([&] { return grid()->task.state == TASK_RUNNING; }));
    EXPECT_EQ(13, grid()->first);
    EXPECT_EQ(0, album()->infoFade.level);
    EXPECT_EQ("", shown(ALBUM_WIN_NAME));
    scene.frame();
    EXPECT_FALSE(cursorDrawn());
    EXPECT_EQ(1, count(CARD_SOUND));  // the empty page came in silently

    turn(ALBUM_R1);  // page 2: still none, the grid keeps the frames of page 1
    // Page 2 would start at card 25, but going from one empty page to another leaves the grid at
    // 13.
    EXPECT_EQ(13, grid()->first);
    EXPECT_EQ("3", shown(ALBUM_WIN_PAGE));
    for (int i = 0; i < 3; i++) turn(ALBUM_R1);
    // Page 5 holds card 69 in slot 8: the panel opens on it with its text.
    ASSERT_TRUE(scene.until([&] { return grid()->task.state == TASK_RUNNING; }));
    // 12 * 5 + 1 = 61, and card 69 is 8 slots further on.
    EXPECT_EQ(61, grid()->first);
    EXPECT_EQ(8, album()->slot);
    EXPECT_EQ("n69", shown(ALBUM_WIN_NAME));
    EXPECT_EQ("c69", shown(ALBUM_WIN_TEXT));
    EXPECT_EQ("19", shown(ALBUM_WIN_LEVEL));
    EXPECT_EQ("", shown(ALBUM_WIN_STAT1));
    EXPECT_EQ(2, count(CARD_SOUND));
    // L1 on the first page does nothing.
    for (int i = 0; i < 5; i++) turn(ALBUM_L1);
    EXPECT_EQ(0, album()->page);
    turn(ALBUM_L1);
    EXPECT_EQ(0, album()->page);
    EXPECT_EQ("n1", shown(ALBUM_WIN_NAME));
}

TEST_F(Album, TurnCoversTwelveSlotsThenStepsElevenColours) {
    open({5});
    toBrowsing();
    std::vector<int32_t> turned, frames;
    scene.press(ALBUM_R1);
    ASSERT_TRUE(scene.until([&] {
        CardAlbumGrid* g = grid();
        // Only changes are recorded, so a value held for several frames counts once.
        if (turned.empty() || turned.back() != g->turned) turned.push_back(g->turned);
        if (g->task.substate == 3 && (frames.empty() || frames.back() != g->frame)) frames.push_back(g->frame);
        return g->task.state == TASK_RUNNING;
    }));
    std::vector<int32_t> covers, colours;
    // Starts from the first value sampled, since the turn may already have covered slots by then.
    for (int32_t i = turned.front(); i <= 12; i++) covers.push_back(i);
    for (int32_t i = 0; i <= 10; i++) colours.push_back(i);
    EXPECT_EQ(covers, turned);
    EXPECT_EQ(colours, frames);
    // Page 0 had a seen card, page 1 has none: the sound played once.
    EXPECT_EQ(1, count(CARD_SOUND));
}

TEST_F(Album, LastPagesStopAtTheLastCard) {
    open({313, 314});
    toBrowsing();
    // Page 26 starts at card 313, so the last two cards fill slots 0 and 1 and Right stops there.
    for (int i = 0; i < 26; i++) turn(ALBUM_R1);
    EXPECT_EQ(26, album()->page);
    EXPECT_EQ("", shown(ALBUM_WIN_NEXT));
    EXPECT_EQ(0, album()->slot);
    for (int i = 0; i < 4; i++) scene.press(ALBUM_RIGHT);
    EXPECT_EQ(1, album()->slot);
    EXPECT_EQ("n314", shown(ALBUM_WIN_NAME));
    turn(ALBUM_R1);
    EXPECT_EQ(26, album()->page);
}

TEST_F(Album, TwentyAddedCardsGiveAnEmptyLastPage) {
    open({336}, 20);
    toBrowsing();
    EXPECT_EQ(337, pcCardTotal());
    // 28 full pages hold cards 1 to 336; card 337 needs a 29th, which is empty here because it was
    // not seen.
    EXPECT_EQ(29, album()->pageCount);
    for (int i = 0; i < 28; i++) turn(ALBUM_R1);
    EXPECT_EQ(28, album()->page);
    EXPECT_EQ(0, album()->pageHasCards);
    for (uint16_t b : {ALBUM_RIGHT, ALBUM_DOWN, ALBUM_LEFT}) scene.press(b);
    EXPECT_EQ(0, album()->slot);
    scene.frame();
    EXPECT_FALSE(cursorDrawn());
    turn(ALBUM_L1);
    // Page 27 starts at card 325, and 325 + 11 = 336.
    EXPECT_EQ(11, album()->slot);  // card 336
    EXPECT_EQ("n336", shown(ALBUM_WIN_NAME));
}

TEST_F(Album, CancelFadesOutToTheModeItCameFrom) {
    open({});
    toBrowsing();
    // Written while the album is already browsing, so the exit has to use the value current at
    // that time.
    GAME.prevMode = 0x1000;
    scene.press(ALBUM_CANCEL);
    // Starts at 1 because the press itself ran a frame; the limit of 60 ends the loop if the fade
    // never finishes.
    int32_t frames = 1;
    while (GAME.nextMode == 0 && frames < 60) {
        scene.frame();
        frames++;
    }
    EXPECT_EQ(0x1000, GAME.nextMode);
    EXPECT_EQ(0, GAME.modeArg);
    EXPECT_GE(frames, 10);
    EXPECT_LT(frames, 15);
}

}  // namespace

namespace {

// Files of random bytes and random buttons: the album neither crashes nor
// reads outside what it was served.
TEST_F(Album, RunsOverFilesOfRandomBytes) {
    open({1, 2, 3, 100, 200, 314});
    // The fixed seed makes each run identical. Callers take the bits from 16 up, as the low bits
    // of such a generator repeat quickly.
    uint32_t seed = 51;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (auto& file : scene.served->files) {
        // Only the sheet, the archive and files numbered from CARD_IMAGE_FILES[0] up are
        // scrambled. Their sizes stay the same; just the bytes change.
        if (file.first != ALBUM_SHEET_FILE && file.first != ALBUM_ARCHIVE_FILE && file.first < CARD_IMAGE_FILES[0]) continue;
        for (uint8_t& b : file.second) b = uint8_t(next() >> 16);
    }
    // Cancel is left out so the album stays open, and the two zeros give frames with no button.
    const uint16_t buttons[] = {ALBUM_LEFT, ALBUM_RIGHT, ALBUM_UP, ALBUM_DOWN, ALBUM_L1, ALBUM_R1, 0, 0};
    scene.frame();
    for (int i = 0; i < 600 && GAME.mode == 0x1200; i++) scene.frame(buttons[(next() >> 16) % 8]);
    ASSERT_NE(nullptr, album());
    EXPECT_GE(album()->page, 0);
    EXPECT_LT(album()->page, album()->pageCount);
}

}  // namespace
