#include "cardgame/card_shop.h"

#include "cardgame/deck_editor.h"
#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/random.h"
#include "engine/pad.h"
#include "engine/system.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/menus/card_files.h"
#include "fixtures/menus/lab_scene.h"
#include "pc/ext_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "qzk_test_paths.h"

using qzktest::LabScene;

namespace {

enum { MOVE_SOUND = 0x4001B, ANSWER_MOVE_SOUND = (int32_t)0x8004513E, COVER_SOUND = (int32_t)0x800460BD };

TEST(CardShopTables, StockPriceAndTitleLookups) {
    CardShopStock* row = STCRDSHP_getStock(99);
    EXPECT_EQ(&STCRDSHP_stocks[0], row);
    EXPECT_EQ(49, row->shop);
    EXPECT_EQ(6, row->count);
    EXPECT_EQ(74, STCRDSHP_getStock(74)->shop);
    EXPECT_EQ(194, STCRDSHP_getStock(74)->cards[5]);
    EXPECT_EQ(13000, STCRDSHP_getPrice(235));
    EXPECT_EQ(1, STCRDSHP_getPrice(1));
    EXPECT_EQ(500, STCRDSHP_getPrice(265));
    EXPECT_EQ(1, STCRDSHP_getPrice(317));  // the mod hook's: no added card has a price
    EXPECT_EQ(38, STCRDSHP_titleOf(0x2C7));
    EXPECT_EQ(31, STCRDSHP_titleOf(0x205));
    // Every card sold has a price row.
    for (const CardShopStock* r = STCRDSHP_stocks; r->shop != -1; r++)
        for (int i = 0; i < 6; i++) EXPECT_NE(1, STCRDSHP_getPrice(r->cards[i])) << r->shop << " " << r->cards[i];
}

std::string join(const std::vector<int32_t>& v) {
    std::string s;
    for (int32_t x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
    return s;
}

TEST(CardShopTables, MatchAnIndependentTranscription) {
    std::map<std::string, std::string> want;
    FILE* pipe = popen("python3 " QZK_SOURCE_DIR "/tests/src/cardgame/card_packs/tables.py", "r");
    ASSERT_NE(nullptr, pipe);
    char line[8192];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        size_t space = s.find(' ');
        want[s.substr(0, space)] = s.substr(space + 1);
    }
    ASSERT_EQ(0, pclose(pipe));
    std::vector<int32_t> stocks, prices, titles, pack0;
    for (const CardShopStock* r = STCRDSHP_stocks; r->shop != -1; r++) {
        stocks.push_back(r->shop);
        stocks.insert(stocks.end(), r->cards, r->cards + 6);
        EXPECT_EQ(0, r->cards[6]);
    }
    for (const CardPrice* r = STCRDSHP_prices; r->card != 0; r++) prices.insert(prices.end(), {r->card, r->price});
    for (const CardShopTitle* r = STCRDSHP_titles; r->mode != 0; r++) titles.insert(titles.end(), {r->mode, r->title});
    for (int r = 0; r < 6; r++) pack0.insert(pack0.end(), STCRDSHP_slotCards[r], STCRDSHP_slotCards[r] + 16);
    EXPECT_EQ(want["stocks"], join(stocks));
    EXPECT_EQ(want["prices"], join(prices));
    EXPECT_EQ(want["titles"], join(titles));
    EXPECT_EQ(want["pack0"], join(pack0));
    // Pack p is item 91 (p 0) or 360 + p, its slots rows 6p to 6p + 5.
    for (int p = 0; p < CRDSHP_PACKS; p++) {
        EXPECT_EQ(p == 0 ? 91 : 360 + p, STCRDSHP_packs[p].item);
        for (int s = 0; s < 6; s++) EXPECT_EQ(STCRDSHP_slotCards[6 * p + s], STCRDSHP_packs[p].slots[s]);
    }
    EXPECT_EQ(0, STCRDSHP_packs[CRDSHP_PACKS].item);
}

TEST(CardShopTables, AListWithoutItsEndStopsAt29) {
    int16_t* saved = (int16_t*)STCRDSHP_stocks[1].cards;
    int16_t longList[40];
    for (int i = 0; i < 40; i++) longList[i] = int16_t(i + 1);
    STCRDSHP_stocks[1].cards = longList;
    EXPECT_EQ(CRDSHP_LIST_MAX, STCRDSHP_getStock(50)->count);
    STCRDSHP_stocks[1].cards = saved;
}

// The card shop in the main loop over served files: the shop's sheet, texts
// naming their entries (the shop's "a<n>", card names "n<card>", card texts
// "c<card>", shop names "s<n>") and card files whose records carry values
// made from the card number; card 59 is an option card.
class CardShopTest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (ownStock) STCRDSHP_stocks[1].cards = ownStock;
        scene.end();
        for (int32_t c = 0; c < pcCardTotal(); c++) *pcCardCountRef(c) = 0;
    }
    // Patches shop 50's stock after the entry's restore. The table gets its
    // own list back before the patch, on the test's stack, goes: a test that
    // reads the table without entering the shop would read a dead list.
    void patchStock(const int16_t* cards) {
        if (!ownStock) ownStock = STCRDSHP_stocks[1].cards;
        STCRDSHP_stocks[1].cards = cards;
    }
    const int16_t* ownStock = nullptr;
    void open(int32_t shop, int32_t fieldMode = 0x2C7) {
        scene.begin(0x1300, shop);
        GAME.fieldMode = fieldMode;
        GAME.money = 20000;
        PAD.resetButtonMap(0);
        auto& f = scene.served->files;
        f[CRDSHP_SHEET_FILE] = qzktest::entryFile({qzktest::sheetOf(qzktest::SHEET_LAB)});
        f[CRDSHP_ARCHIVE_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        f[CRDSHP_TEXT_BASE + LANGUAGE] = qzktest::namedTable('a', 40);
        f[CRDSHP_NAME_BASE + LANGUAGE] = qzktest::namedTable('n', 340);
        f[CRDSHP_CARD_TEXT_BASE + LANGUAGE] = qzktest::namedTable('c', 340);
        f[CRDSHP_TITLE_BASE + LANGUAGE] = qzktest::namedTable('s', 50);
        f[CRDSHP_ITEM_NAME_BASE + LANGUAGE] = qzktest::namedTable('i', 400);
        f[CRDDEK_KEYS_FILE] = qzktest::entryFile({std::vector<uint8_t>(4, 0)});
        f[CRDDEK_KEY_TEXT_BASE + LANGUAGE] = qzktest::namedTable('k', 20);
        qzktest::serveCardFiles(scene.served, [](int32_t card, CardImage* c) {
            c->color = uint8_t(1 + card % 6);
            c->ap = uint8_t(card % 100);
            c->hp = uint8_t(card * 7 % 100);
            c->kind = card == 59 ? 1 : 0;
            c->points = uint8_t(card % 50);
        });
    }
    CardShop* shop() {
        if (GAME.mode != 0x1300 || !ROOT_TASK || !ROOT_TASK->children[0]) return nullptr;
        Task* s = ROOT_TASK->children[0];
        return s->children ? (CardShop*)s->children[0] : nullptr;
    }
    CardShopBuy* buy() { return shop() ? (CardShopBuy*)shop()->task.children[CRDSHP_WIN_DIALOG] : nullptr; }
    CardPackGrid* grid() { return buy() ? (CardPackGrid*)buy()->task.children[CRDSHP_BUY_GRID] : nullptr; }
    std::string shownInShop(int32_t slot) { return LabScene::shown(shop()->task.children[slot]); }
    std::string shownInBuy(int32_t slot) { return LabScene::shown(buy()->task.children[slot]); }
    void toOptions() {
        ASSERT_TRUE(scene.until([&] {
            return shop() && shop()->task.state == TASK_RUNNING && shop()->task.substate == CRDSHP_CHOOSING;
        }));
    }
    void toCards() {
        ASSERT_TRUE(scene.until([&] {
            return buy() && buy()->task.substate == CRDSHP_BUY_CHOOSING && grid() && grid()->task.state == 1;
        }));
    }
    void openBuying() {
        toOptions();
        scene.press(CRDSHP_CONFIRM);
        toCards();
    }
    // Buys the card under the cursor (or meets its refusal).
    void buyHere() {
        scene.press(CRDSHP_CONFIRM);
        ASSERT_TRUE(scene.until([&] {
            return buy()->task.substate == CRDSHP_BUY_ASKING || buy()->task.substate == CRDSHP_BUY_REFUSED;
        }));
        if (buy()->task.substate == CRDSHP_BUY_REFUSED) return;
        scene.press(CRDSHP_CONFIRM);
        toCards();
    }
    int32_t picturesDrawn() {
        int32_t n = 0;
        for (const qzktest::Drawn& d : scene.drawn)
            for (int i = 0; i < 6; i++) n += d.depth == 6 && d.x == 39 + 42 * i && d.y == 70;
        return n;
    }
    int32_t coversDrawn() {
        return (int32_t)std::count_if(scene.drawn.begin(), scene.drawn.end(), [](const qzktest::Drawn& d) {
            return d.depth == 5 && d.sheet == qzktest::SHEET_LAB && d.frame == 6;
        });
    }
    long count(int32_t sound) { return std::count(scene.sounds.begin(), scene.sounds.end(), sound); }
    LabScene scene;
};

// Files of random bytes in place of the shop's sheet, pictures and texts,
// and the pad pressed in a fixed cycle for 900 frames: the shop neither
// crashes nor reads past what it was given.
TEST_F(CardShopTest, RandomFilesAndButtonsFor900Frames) {
    open(49);
    scene.randomFiles({CRDSHP_SHEET_FILE, CRDSHP_ARCHIVE_FILE, CRDSHP_TEXT_BASE + LANGUAGE, CRDSHP_NAME_BASE + LANGUAGE,
                       CRDSHP_CARD_TEXT_BASE + LANGUAGE, CRDSHP_TITLE_BASE + LANGUAGE, CRDSHP_ITEM_NAME_BASE + LANGUAGE,
                       CRDDEK_KEYS_FILE, CRDDEK_KEY_TEXT_BASE + LANGUAGE},
                      31);
    const uint16_t cycle[] = {CRDSHP_CONFIRM, 0, CRDSHP_RIGHT, CRDSHP_DOWN, 0,         CRDSHP_CONFIRM, CRDSHP_LEFT,
                              CRDSHP_UP,      CRDSHP_CANCEL, 0,           CRDSHP_L1, CRDSHP_CONFIRM, 0};
    for (int i = 0; i < 900; i++) scene.frame(cycle[i % 13]);
    SUCCEED();
}

TEST_F(CardShopTest, OptionsShowTheShopAndTheDeckEditorComesBackToItsOption) {
    open(55);
    toOptions();
    EXPECT_EQ("s38", shownInShop(CRDSHP_WIN_TITLE));
    EXPECT_EQ("20000", shownInShop(CRDSHP_WIN_MONEY));
    EXPECT_EQ("a5", shownInShop(CRDSHP_WIN_OPTIONS));
    EXPECT_EQ("a7", shownInShop(CRDSHP_WIN_OPTIONS + 2));
    EXPECT_EQ("a4", shownInShop(CRDSHP_WIN_HELP));
    EXPECT_EQ(0, shop()->cursor);
    scene.sounds.clear();
    scene.press(CRDSHP_UP);
    EXPECT_EQ(0, shop()->cursor);
    for (int i = 0; i < 3; i++) scene.press(CRDSHP_DOWN);
    EXPECT_EQ(2, shop()->cursor);
    EXPECT_EQ(2, count(ANSWER_MOVE_SOUND));

    scene.press(CRDSHP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return GAME.mode == 0x0400; }));
    EXPECT_EQ(55, GAME.funcs.getModeArg());
    ASSERT_TRUE(scene.until([&] {
        Task* s = ROOT_TASK && ROOT_TASK->children[0] && ROOT_TASK->children[0]->children
                      ? ROOT_TASK->children[0]->children[0]
                      : nullptr;
        return s && s->state == TASK_RUNNING && s->substate == CRDDEK_CHOOSING_DECK;
    }));
    scene.press(CRDDEK_CANCEL);
    ASSERT_TRUE(scene.until([&] { return GAME.mode == 0x1300; }));
    EXPECT_EQ(55, GAME.funcs.getModeArg());
    toOptions();
    EXPECT_EQ(2, shop()->cursor);
}

TEST_F(CardShopTest, CancelDarkensThenTheFieldComesBack) {
    open(49, 0x205);
    toOptions();
    EXPECT_EQ("s31", shownInShop(CRDSHP_WIN_TITLE));
    scene.press(CRDSHP_CANCEL);
    int frames = 0;
    ASSERT_TRUE(scene.until([&] { return GAME.mode != 0x1300 || (++frames, false); }));
    EXPECT_GE(frames, 30);
    EXPECT_EQ(0x205, GAME.mode);
}

TEST_F(CardShopTest, OpeningPacksWithoutAnyShowsTheMessage) {
    open(49);
    toOptions();
    scene.press(CRDSHP_DOWN);
    scene.press(CRDSHP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return shop()->task.substate == CRDSHP_NO_PACK; }));
    EXPECT_EQ("a21", shownInShop(CRDSHP_WIN_MESSAGE));
    scene.press(CRDSHP_CONFIRM);
    toOptions();
    EXPECT_EQ("", shownInShop(CRDSHP_WIN_MESSAGE));
}

TEST_F(CardShopTest, BuyingTakesTheMoneyAndStopsAtNineCopies) {
    open(49);
    GAME.money = 13000;
    *pcCardCountRef(65) = 8;
    openBuying();
    EXPECT_EQ("n65", shownInBuy(CRDSHP_BUY_NAME));
    EXPECT_EQ("10000", shownInBuy(CRDSHP_BUY_PRICE));
    EXPECT_EQ("8", shownInBuy(CRDSHP_BUY_COUNT));
    EXPECT_EQ("65", shownInBuy(CRDSHP_BUY_AP));
    EXPECT_EQ("", shownInBuy(CRDSHP_BUY_NEXT));
    // Left on column 0 does nothing; card 235 costs all the money.
    scene.press(CRDSHP_LEFT);
    EXPECT_EQ(0, buy()->column);
    scene.press(CRDSHP_RIGHT);
    EXPECT_EQ("n235", shownInBuy(CRDSHP_BUY_NAME));
    // No, then yes: the question starts on yes each time.
    scene.press(CRDSHP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return buy()->task.substate == CRDSHP_BUY_ASKING; }));
    EXPECT_EQ("a12", shownInBuy(CRDSHP_BUY_MESSAGE));
    scene.press(CRDSHP_DOWN);
    scene.press(CRDSHP_CONFIRM);
    toCards();
    EXPECT_EQ(13000, GAME.money);
    EXPECT_EQ(0, buy()->choice);
    buyHere();
    EXPECT_EQ(0, GAME.money);
    EXPECT_EQ(1, *pcCardCountRef(235));
    EXPECT_EQ("0", shownInShop(CRDSHP_WIN_MONEY));
    EXPECT_EQ("1", shownInBuy(CRDSHP_BUY_COUNT));
    // Now the money is short.
    buyHere();
    EXPECT_EQ("a19", shownInBuy(CRDSHP_BUY_MESSAGE));
    scene.press(CRDSHP_CANCEL);
    toCards();

    GAME.money = 50000;
    scene.press(CRDSHP_LEFT);
    buyHere();
    EXPECT_EQ(9, *pcCardCountRef(65));
    EXPECT_EQ("9", shownInBuy(CRDSHP_BUY_COUNT));
    buyHere();
    EXPECT_EQ(CRDSHP_BUY_REFUSED, buy()->task.substate);
    EXPECT_EQ("a20", shownInBuy(CRDSHP_BUY_MESSAGE));
    EXPECT_EQ(40000, GAME.money);
    scene.press(CRDSHP_CONFIRM);
    toCards();

    // The option card 59 shows its text.
    for (int i = 0; i < 6; i++) scene.press(CRDSHP_RIGHT);
    EXPECT_EQ(5, buy()->column);
    EXPECT_EQ("c59", shownInBuy(CRDSHP_BUY_TEXT));
    EXPECT_EQ("", shownInBuy(CRDSHP_BUY_POINTS));

    // Cancel: the grid hides its six pictures from the right, each two clock
    // ticks after the last, then ends.
    scene.press(CRDSHP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return grid() && grid()->task.substate != 0; }));
    int frames = 0, shown = grid()->shown;
    ASSERT_TRUE(scene.until([&] {
        if (!grid()) return true;
        EXPECT_LE(grid()->shown, shown);
        shown = grid()->shown;
        return ++frames, false;
    }));
    EXPECT_GE(frames, 11);
    EXPECT_LE(frames, 19);
    ASSERT_TRUE(scene.until([&] { return buy() == nullptr; }));
    toOptions();
}

TEST_F(CardShopTest, ALongStockIsPagedAndTheGridTakesNoInputWhileItTurns) {
    open(50);
    const int16_t eight[9] = {10, 210, 80, 168, 30, 59, 27, 65, 0};
    toOptions();
    patchStock(eight);
    scene.press(CRDSHP_CONFIRM);
    // The turn-in: six covers, six sounds, then the pictures.
    ASSERT_TRUE(scene.until([&] { return grid() && grid()->turned == 6; }));
    toCards();
    EXPECT_EQ(6, count(COVER_SOUND));
    EXPECT_EQ(2, buy()->pages);
    EXPECT_EQ("a11", shownInBuy(CRDSHP_BUY_NEXT));
    scene.frame();
    EXPECT_EQ(6, picturesDrawn());

    // L1 held with R1 does nothing; R1 turns to page 1 on column 0.
    scene.press(CRDSHP_L1 | CRDSHP_R1);
    EXPECT_EQ(0, buy()->page);
    scene.press(CRDSHP_RIGHT);
    scene.press(CRDSHP_R1);
    EXPECT_EQ(1, buy()->page);
    EXPECT_EQ(0, buy()->column);
    EXPECT_EQ(27, buy()->cards[0]);
    EXPECT_EQ(0, buy()->cards[2]);
    scene.press(CRDSHP_CONFIRM);  // ignored while the page turns in
    scene.press(CRDSHP_CANCEL);
    EXPECT_EQ(2, grid()->task.state);
    EXPECT_EQ(6, picturesDrawn());  // the old pictures stay until the new ones load
    toCards();
    EXPECT_NE(nullptr, buy());
    EXPECT_EQ(1, buy()->page);
    scene.frame();
    EXPECT_EQ(2, picturesDrawn());
    EXPECT_EQ("a10", shownInBuy(CRDSHP_BUY_PREV));
    EXPECT_EQ("", shownInBuy(CRDSHP_BUY_NEXT));
    // Right onto the empty third place does nothing.
    scene.press(CRDSHP_RIGHT);
    scene.press(CRDSHP_RIGHT);
    EXPECT_EQ(1, buy()->column);
}

TEST_F(CardShopTest, IconGridDrawsNumeralsAndFramesOfItsCards) {
    open(50);
    // Card 5: AP 5, HP 35; card 12: AP 12.
    const int16_t four[5] = {5, 12, 59, 40, 0};
    toOptions();
    patchStock(four);
    scene.press(CRDSHP_CONFIRM);
    ASSERT_TRUE(scene.until([&] { return grid() && grid()->turned == 6 && grid()->task.substate == 3; }));
    scene.frame();
    EXPECT_EQ(6, coversDrawn());
    toCards();
    scene.frame();
    EXPECT_EQ(4, picturesDrawn());
    auto at = [&](int32_t frame, int32_t x, int32_t y) {
        return std::any_of(scene.drawn.begin(), scene.drawn.end(), [&](const qzktest::Drawn& d) {
            return d.sheet == qzktest::SHEET_LAB && d.frame == frame && d.x == x && d.y == y;
        });
    };
    EXPECT_FALSE(at(30, 39, 101));  // no tens for AP 5
    EXPECT_TRUE(at(35, 46, 101));
    EXPECT_TRUE(at(28, 53, 101));
    EXPECT_TRUE(at(33, 58, 101));
    EXPECT_TRUE(at(35, 65, 101));
    EXPECT_TRUE(at(31, 42 + 39, 101));  // AP 12
    EXPECT_TRUE(at(32, 42 + 46, 101));
    EXPECT_TRUE(at(29, 84 + 39, 101));  // the option card's plate
    EXPECT_TRUE(at(5 % 6, 35, 68));     // card 5's frame: colour 6
    EXPECT_EQ(0, coversDrawn());
}

// Held packs: item 91 and items 361-394 are packs (category 98); the usable
// list is the packs held, in the order given.
std::vector<int32_t> gPackItems;
int32_t listHeld(uint32_t, int32_t* out) {
    int32_t n = 0;
    for (int32_t id : gPackItems)
        if (*pcItemCountRef(id) > 0) out[n++] = id;
    return n;
}
int32_t packCategory(int32_t id) { return id == 91 || (id >= 361 && id <= 394) ? CRDSHP_PACK_CATEGORY : 1; }

class PackOpening : public CardShopTest {
  protected:
    void SetUp() override {
        saved = ITEM_FUNCS;
        ITEM_FUNCS.list = listHeld;
        ITEM_FUNCS.getCategory = packCategory;
        memcpy(savedTable, RANDOM_TABLE, sizeof savedTable);
        // No disc rows for packs past the first, as no disc here gives them;
        // a pack without them is said anew.
        STCRDSHP_clearPackSlots();
    }
    void TearDown() override {
        for (int32_t id : gPackItems) *pcItemCountRef(id) = 0;
        gPackItems.clear();
        ITEM_FUNCS = saved;
        memcpy(RANDOM_TABLE, savedTable, sizeof savedTable);
        CardShopTest::TearDown();
    }
    void hold(std::initializer_list<std::pair<int32_t, int8_t>> packs) {
        for (auto [id, n] : packs) {
            gPackItems.push_back(id);
            *pcItemCountRef(id) = n;
        }
    }
    CardPackOpen* dialog() { return shop() ? (CardPackOpen*)shop()->task.children[CRDSHP_WIN_DIALOG] : nullptr; }
    void toPacks() {
        ASSERT_TRUE(scene.until([&] { return dialog() && dialog()->task.substate == CRDSHP_PACK_CHOOSING; }));
    }
    void openDialog() {
        toOptions();
        scene.press(CRDSHP_DOWN);
        scene.press(CRDSHP_CONFIRM);
        toPacks();
    }
    void toCardsShown() {
        ASSERT_TRUE(scene.until([&] { return dialog() && dialog()->task.substate == CRDSHP_PACK_BROWSING; }));
    }
    ItemFuncs saved;
    uint16_t savedTable[RANDOM_TABLE_SIZE];
};

TEST_F(PackOpening, PackZeroDrawsItsSlotsByTheRandomTableAndUsesOnePack) {
    open(49);
    hold({{91, 2}});
    // Every draw gives 4093: candidate 13 of each slot.
    for (uint16_t& r : RANDOM_TABLE) r = 4093;
    openDialog();
    EXPECT_EQ(1, dialog()->packCount);
    EXPECT_EQ(1, dialog()->pages);
    EXPECT_EQ("i91", LabScene::shown(dialog()->task.children[CRDSHP_OPEN_NAME]));
    EXPECT_EQ("2", LabScene::shown(dialog()->task.children[CRDSHP_OPEN_COUNT]));
    // Every card of the first slot is already held nine times: it stays at
    // nine.
    for (int32_t c : STCRDSHP_slotCards[0]) *pcCardCountRef(c) = 9;
    scene.press(CRDSHP_CONFIRM);
    toCardsShown();
    int32_t expected[6], counts[400] = {};
    for (int s = 0; s < 6; s++) {
        expected[s] = STCRDSHP_slotCards[s][4093 % 16];
        EXPECT_EQ(expected[s], dialog()->cards[s]) << s;
        counts[expected[s]]++;
    }
    EXPECT_EQ(9, *pcCardCountRef(expected[0]));
    for (int s = 1; s < 6; s++)
        if (std::find(STCRDSHP_slotCards[0], STCRDSHP_slotCards[0] + 16, expected[s]) == STCRDSHP_slotCards[0] + 16) {
            EXPECT_EQ(counts[expected[s]], *pcCardCountRef(expected[s])) << s;
        }
    EXPECT_EQ(1, *pcItemCountRef(91));
    // The card panel follows Left and Right over the six.
    Task** w = dialog()->task.children;
    EXPECT_EQ("n" + std::to_string(expected[0]), LabScene::shown(w[CRDSHP_OPEN_CARD_NAME]));
    scene.press(CRDSHP_RIGHT);
    EXPECT_EQ("n" + std::to_string(expected[1]), LabScene::shown(w[CRDSHP_OPEN_CARD_NAME]));
    // Back to the list: the pack is still held, the cursor stays.
    scene.press(CRDSHP_CANCEL);
    toPacks();
    EXPECT_EQ(0, dialog()->cursor);
    EXPECT_EQ("1", LabScene::shown(dialog()->task.children[CRDSHP_OPEN_COUNT]));
}

TEST_F(PackOpening, UsingUpTheLastPackMovesTheCursorBackAndTheOnlyPackEndsTheDialog) {
    open(49);
    hold({{91, 1}, {361, 1}});
    openDialog();
    scene.press(CRDSHP_RIGHT);
    EXPECT_EQ(1, dialog()->cursor);
    testing::internal::CaptureStderr();
    scene.press(CRDSHP_CONFIRM);
    toCardsShown();
    std::string log = testing::internal::GetCapturedStderr();
    // Pack 1's rows are not installed: it draws from pack 0's slots.
    if (!STCRDSHP_packSlotsInstalled()) {
        EXPECT_NE(std::string::npos, log.find("card pack 1")) << log;
        for (int s = 0; s < 6; s++) {
            const int32_t* row = STCRDSHP_slotCards[s];
            EXPECT_NE(row + 16, std::find(row, row + 16, dialog()->cards[s])) << s;
        }
    }
    EXPECT_EQ(0, *pcItemCountRef(361));
    scene.press(CRDSHP_CANCEL);
    toPacks();
    EXPECT_EQ(1, dialog()->packCount);
    EXPECT_EQ(0, dialog()->cursor);
    scene.press(CRDSHP_CONFIRM);
    toCardsShown();
    scene.press(CRDSHP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return dialog() == nullptr; }));
    toOptions();
}

// Where the cursor goes when the pack under it is used up: it stays when the
// list moves up under it, takes the pack before on its page, or the last pack
// of the page before when it was its page's only pack, the list staying open
// on the packs that remain; the last pack held ends the dialog.
struct UsedUpCase {
    const char* name;
    int32_t packs;  // items 361 on, one of each
    std::vector<uint16_t> toCursor;
    int32_t page, cursor;  // where the cursor comes back; page -1: the dialog ended
};

void PrintTo(const UsedUpCase& c, std::ostream* os) { *os << c.name; }

class PackUsedUp : public PackOpening, public ::testing::WithParamInterface<UsedUpCase> {};

TEST_P(PackUsedUp, TheCursorComesBackOnTheNearestHeldPack) {
    const UsedUpCase& c = GetParam();
    open(49);
    for (int32_t id = 361; id < 361 + c.packs; id++) hold({{id, 1}});
    ASSERT_NO_FATAL_FAILURE(openDialog());
    for (uint16_t b : c.toCursor) scene.press(b);
    const int32_t opened = dialog()->packs[dialog()->cursor];
    scene.press(CRDSHP_CONFIRM);
    ASSERT_NO_FATAL_FAILURE(toCardsShown());
    EXPECT_EQ(0, *pcItemCountRef(opened));
    scene.press(CRDSHP_CANCEL);
    if (c.page < 0) {
        ASSERT_TRUE(scene.until([&] { return dialog() == nullptr; }));
        ASSERT_NO_FATAL_FAILURE(toOptions());
        return;
    }
    ASSERT_NO_FATAL_FAILURE(toPacks());
    CardPackOpen* o = dialog();
    EXPECT_EQ(c.packs - 1, o->packCount);
    EXPECT_EQ(c.page, o->page);
    EXPECT_EQ(c.cursor, o->cursor);
    Task** w = o->task.children;
    EXPECT_EQ("i" + std::to_string(o->packs[c.cursor]), LabScene::shown(w[CRDSHP_OPEN_NAME]));
    // The page shows the packs that are left on it, and no page that is gone.
    for (int32_t i = 0; i < CRDSHP_PACK_LINES; i++) {
        const int32_t k = CRDSHP_PACK_LINES * c.page + i;
        EXPECT_EQ(k < o->packCount ? "i" + std::to_string(o->packs[k]) : "",
                  LabScene::shown(w[CRDSHP_OPEN_PACKS + i]))
            << i;
    }
    EXPECT_EQ(std::to_string(c.page + 1), LabScene::shown(w[CRDSHP_OPEN_PAGE]));
    EXPECT_EQ(std::to_string((c.packs - 1 + CRDSHP_PACK_LINES - 1) / CRDSHP_PACK_LINES),
              LabScene::shown(w[CRDSHP_OPEN_PAGES]));
    EXPECT_EQ("", LabScene::shown(w[CRDSHP_OPEN_NEXT]));
}

INSTANTIATE_TEST_SUITE_P(
    PackOpening, PackUsedUp,
    ::testing::Values(UsedUpCase{"SecondOfTwo", 2, {CRDSHP_RIGHT}, 0, 0},
                      UsedUpCase{"FirstOfTwoTheListMovingUpUnderIt", 2, {}, 0, 0},
                      UsedUpCase{"SecondOfTheSecondPage", 10, {CRDSHP_R1, CRDSHP_RIGHT}, 1, 8},
                      UsedUpCase{"OnlyOneOfTheSecondPage", 9, {CRDSHP_R1}, 0, 7},
                      UsedUpCase{"OnlyOne", 1, {}, -1, 0}),
    [](const ::testing::TestParamInfo<UsedUpCase>& info) { return std::string(info.param.name); });

TEST_F(PackOpening, ListPagesByEightAndTheCursorKeepsToThePage) {
    open(49);
    for (int32_t id = 361; id < 370; id++) hold({{id, 1}});
    openDialog();
    EXPECT_EQ(2, dialog()->pages);
    EXPECT_EQ("a11", LabScene::shown(dialog()->task.children[CRDSHP_OPEN_NEXT]));
    scene.press(CRDSHP_DOWN);
    EXPECT_EQ(2, dialog()->cursor);
    scene.press(CRDSHP_R1);
    EXPECT_EQ(1, dialog()->page);
    EXPECT_EQ(8, dialog()->cursor);
    scene.press(CRDSHP_UP);
    scene.press(CRDSHP_LEFT);
    scene.press(CRDSHP_RIGHT);
    EXPECT_EQ(8, dialog()->cursor);
    EXPECT_EQ("i369", LabScene::shown(dialog()->task.children[CRDSHP_OPEN_PACKS]));
    EXPECT_EQ("", LabScene::shown(dialog()->task.children[CRDSHP_OPEN_PACKS + 1]));
    scene.press(CRDSHP_L1);
    EXPECT_EQ(0, dialog()->cursor);
    for (int i = 0; i < 3; i++) scene.press(CRDSHP_DOWN);
    EXPECT_EQ(6, dialog()->cursor);
    scene.press(CRDSHP_DOWN);  // not past the page's last pack
    EXPECT_EQ(7, dialog()->cursor);
    scene.press(CRDSHP_CANCEL);
    ASSERT_TRUE(scene.until([&] { return dialog() == nullptr; }));
    toOptions();
}

}  // namespace
