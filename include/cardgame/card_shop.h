// The card shop (mode 0x1300): its title and the money, three options (buy
// single cards, open held card packs, go to the deck editor), the stock and
// price tables, the buying dialog and the icon grid that shows six cards.
#pragma once

#include <cstdint>

#include "engine/card_drawer.h"
#include "engine/content.h"
#include "engine/sprite.h"
#include "engine/task.h"
#include "shared/menu_kit.h"

enum {
    CRDSHP_SHEET_FILE = 1598,
    CRDSHP_ARCHIVE_FILE = 1602,
    CRDSHP_TEXT_BASE = 50,
    CRDSHP_NAME_BASE = 22,
    CRDSHP_CARD_TEXT_BASE = 29,
    CRDSHP_TITLE_BASE = 148,
    CRDSHP_ITEM_NAME_BASE = 106,
    CRDSHP_SHOPS = 24,
    CRDSHP_PRICES = 44,
    CRDSHP_TITLES = 10,
    CRDSHP_LIST_MAX = 29,  // the longest stock list read
    CRDSHP_PAGE = 6,
    CRDSHP_PANEL_FRAMES = 10,
    CRDSHP_LEAVE_FRAMES = 30,
    CRDSHP_EDITOR_FRAMES = 10,
    CRDSHP_BACKDROP_WRAP = 95,
    CRDSHP_PACK_CATEGORY = 98,
    CRDSHP_MAX_COPIES = 9,
    // Substates the tests and the harness look at.
    CRDSHP_CHOOSING = 3,
    CRDSHP_NO_PACK = 22,
    CRDSHP_DIALOG_OPEN = 11,
    CRDSHP_BUY_CHOOSING = 2,
    CRDSHP_BUY_ASKING = 7,
    CRDSHP_BUY_REFUSED = 12,
};

enum : uint16_t {
    CRDSHP_UP = 1u << 4,
    CRDSHP_RIGHT = 1u << 5,
    CRDSHP_DOWN = 1u << 6,
    CRDSHP_LEFT = 1u << 7,
    CRDSHP_L1 = 1u << 10,
    CRDSHP_R1 = 1u << 11,
    CRDSHP_CONFIRM = 1u << 13,
    CRDSHP_CANCEL = 1u << 14,
};

struct CardShop {
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t scroll;  // 0-95
    int32_t scrollWait;
    int32_t shop;
    int32_t title;  // entry of the shop-name text
    int32_t toDeckEditor;
    int32_t cursor;  // 0 buy, 1 open packs, 2 deck editor
    int32_t items[ITEM_LIST_MAX + 1];
    PanelAnim fades[3];  // title and money, options and help, message
    void (*showMoney)(CardShop* shop);
};
enum {
    CRDSHP_WIN_TITLE,
    CRDSHP_WIN_HELP,
    CRDSHP_WIN_MESSAGE,
    CRDSHP_WIN_MONEY_LABEL,
    CRDSHP_WIN_MONEY,
    CRDSHP_WIN_OPTIONS,
    CRDSHP_WIN_CURSOR = CRDSHP_WIN_OPTIONS + 3,
    CRDSHP_WIN_DIALOG,
    CRDSHP_WIN_FADE,
    CRDSHP_SHOP_CHILDREN,
};

struct CardShopStock {
    int32_t shop;  // -1 ends the table
    int32_t count;
    const int16_t* cards;  // zero-ended
};

struct CardPrice {
    int16_t card;  // 0 ends the table
    int16_t price;
};

struct CardShopTitle {
    int32_t mode;  // 0 ends the table
    int32_t title;
};

struct CardShopFuncs {
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
    CardShopStock* (*getStock)(int32_t shop);
    int16_t (*getPrice)(int32_t card);
};

struct CardPackGrid {
    Task task;  // `counter` holds the clock reading of the last step
    CardShop* owner;
    int32_t layer;
    int32_t depth;
    int32_t shown;   // pictures drawn, 0-6
    int32_t turned;  // covers up, 0-6
    int32_t time;
    int32_t frame;  // the covers' palette row, 0-11
    int32_t cards[CRDSHP_PAGE];
    int32_t prevCards[CRDSHP_PAGE];
    void (*setCards)(CardPackGrid* grid, const int32_t* cards);
    void (*hide)(CardPackGrid* grid);
};

struct CardShopBuy {
    Task task;  // `step` carries the text of a refusal while it is shown
    CardShop* shop;
    int32_t layer;
    int32_t depth;
    int32_t column;  // 0-5
    int32_t cursorShown;
    int32_t cursorFrame;  // 0-5
    int32_t cursorTime;
    int32_t page;
    int32_t pages;
    int32_t cards[CRDSHP_PAGE];
    int32_t arrowsShown;
    int32_t arrowsTime;
    int32_t choice;  // 0 yes, 1 no
    int32_t chosen;
    int32_t price;
    int32_t shopId;
    int32_t count;
    CardShopStock* stock;
    PanelAnim fades[3];  // card panel, message, yes or no
};
enum {
    CRDSHP_BUY_NAME,
    CRDSHP_BUY_POINTS_LABEL,
    CRDSHP_BUY_POINTS,
    CRDSHP_BUY_COUNT_LABEL,
    CRDSHP_BUY_COUNT,
    CRDSHP_BUY_TEXT,
    CRDSHP_BUY_AP_LABEL,
    CRDSHP_BUY_AP,
    CRDSHP_BUY_HP_LABEL,
    CRDSHP_BUY_HP,
    CRDSHP_BUY_PRICE_LABEL,
    CRDSHP_BUY_PRICE,
    CRDSHP_BUY_PREV,
    CRDSHP_BUY_NEXT,
    CRDSHP_BUY_MESSAGE,
    CRDSHP_BUY_YES,
    CRDSHP_BUY_NO,
    CRDSHP_BUY_CURSOR,
    CRDSHP_BUY_GRID,
    CRDSHP_BUY_CHILDREN,
};

extern CardShopFuncs STCRDSHP_funcs;
extern const MenuKitCopy STCRDSHP_kit;
extern CardShopStock STCRDSHP_stocks[CRDSHP_SHOPS + 1];
extern int16_t STCRDSHP_shopCards[CRDSHP_SHOPS][8];
extern CardPrice STCRDSHP_prices[CRDSHP_PRICES + 1];
extern const CardShopTitle STCRDSHP_titles[CRDSHP_TITLES + 1];
extern const int32_t STCRDSHP_cursorRows[6];

Task* STCRDSHP_start();
void STCRDSHP_updateScene(Task* task, Task** children);
Task* STCRDSHP_createShop();
void STCRDSHP_updateShop(Task* task, Task** children);
void STCRDSHP_loadFiles();
int32_t STCRDSHP_filesLoading();
CardShopStock* STCRDSHP_getStock(int32_t shop);
int16_t STCRDSHP_getPrice(int32_t card);
void STCRDSHP_showMoney(CardShop* shop);
// The title text of field stage mode `mode`: the last matching row, 31
// when none does.
int32_t STCRDSHP_titleOf(int32_t mode);

CardShopBuy* STCRDSHP_createBuy(CardShop* shop, int32_t shopId);
void STCRDSHP_updateBuy(Task* task, Task** children);
void STCRDSHP_showBuyCard(CardShopBuy* buy, Task** windows, int32_t show);

enum {
    CRDSHP_PACKS = 35,
    CRDSHP_PACK_SLOTS = 6,
    CRDSHP_CANDIDATES = 16,
    CRDSHP_CANDIDATE_ROWS = CRDSHP_PACKS * CRDSHP_PACK_SLOTS,
    CRDSHP_PACK_LINES = 8,
    CRDSHP_PACK_CHOOSING = 4,
    CRDSHP_PACK_BROWSING = 13,
};

// A card pack: the item that holds it and its six slots of candidates.
struct CardPack {
    int32_t item;  // 0 ends the table
    const int32_t* slots[CRDSHP_PACK_SLOTS];
};

struct CardPackOpen {
    Task task;  // `step` when closing: 1 a pack was shown, 0 leaving the list
    CardShop* shop;
    int32_t layer;
    int32_t depth;
    int32_t cursor;
    int32_t page;
    int32_t pages;
    int32_t arrowFrame;  // 0-3
    int32_t arrowTime;
    int32_t cards[CRDSHP_PACK_SLOTS];
    int32_t card;  // 0-5
    int32_t glowShown;
    int32_t glowFrame;
    int32_t glowTime;
    int32_t packs[ITEM_LIST_MAX + 1];
    int32_t packCount;
    int32_t items[ITEM_LIST_MAX + 1];
    PanelAnim fades[4];  // pack list, pack, help, card
};
enum {
    CRDSHP_OPEN_PACKS,
    CRDSHP_OPEN_CURSOR = CRDSHP_OPEN_PACKS + (int)CRDSHP_PACK_LINES,
    CRDSHP_OPEN_NAME,
    CRDSHP_OPEN_COUNT_LABEL,
    CRDSHP_OPEN_COUNT,
    CRDSHP_OPEN_HELP,
    CRDSHP_OPEN_PREV = CRDSHP_OPEN_HELP + 2,
    CRDSHP_OPEN_NEXT,
    CRDSHP_OPEN_PAGE,
    CRDSHP_OPEN_SLASH,
    CRDSHP_OPEN_PAGES,
    CRDSHP_OPEN_CARD_NAME,
    CRDSHP_OPEN_POINTS_LABEL,
    CRDSHP_OPEN_POINTS,
    CRDSHP_OPEN_CARD_COUNT_LABEL,
    CRDSHP_OPEN_CARD_COUNT,
    CRDSHP_OPEN_CARD_TEXT,
    CRDSHP_OPEN_AP_LABEL,
    CRDSHP_OPEN_AP,
    CRDSHP_OPEN_HP_LABEL,
    CRDSHP_OPEN_HP,
    CRDSHP_OPEN_GRID,
    CRDSHP_OPEN_CHILDREN,
};

// The candidate table: 210 rows of 16 card numbers, six rows a pack. Rows 0-5
// (pack 0) are the shop's own; the others come from the player's disc
// through STCRDSHP_installPackSlots and are 0 until then.
extern int32_t STCRDSHP_slotCards[CRDSHP_CANDIDATE_ROWS][CRDSHP_CANDIDATES];
extern CardPack STCRDSHP_packs[CRDSHP_PACKS + 1];
extern const int32_t STCRDSHP_glowRows[6];

// Installs candidate rows `first` to `first` + `count` - 1 (rows past the
// table are dropped); they stay for every later visit.
void STCRDSHP_installPackSlots(const int32_t (*rows)[CRDSHP_CANDIDATES], int32_t first, int32_t count);
// Forgets the installed rows (a disc without them): packs 1-34 draw from
// pack 0's slots again.
void STCRDSHP_clearPackSlots();
// 1 when the candidate rows of every pack are installed.
int32_t STCRDSHP_packSlotsInstalled();

// The pack-opening dialog, for the shop's second option.
Task* STCRDSHP_createPackOpen(CardShop* shop);
void STCRDSHP_updatePackOpen(Task* task, Task** children);
void STCRDSHP_listPacks(CardPackOpen* open);
void STCRDSHP_openPack(CardPackOpen* open, Task** windows);

CardPackGrid* STCRDSHP_createGrid(CardShop* owner, const int32_t* cards);
void STCRDSHP_updateGrid(Task* task, Task** children);
void STCRDSHP_setCards(CardPackGrid* grid, const int32_t* cards);
void STCRDSHP_hideCards(CardPackGrid* grid);
void STCRDSHP_loadIcons(const int32_t* cards);

const uint8_t* cshopSheet();
// The shop's sprite drawer (the title frame widens to the title) on layer
// 4096 at `depth`, texture (640, 0).
SpriteDrawer* cshopDrawer(int32_t depth);
// Scales a drawer by a panel's opening level (full once open) about (px, py).
void cshopScale(SpriteDrawer* d, const PanelAnim& p, int32_t px, int32_t py);
// The card drawer over the grid's cells, on layer 4096 at `depth`.
CardDrawer* cshopCards(int32_t depth);
// Card number `card`'s record, now current for getKind; null when none.
const CardImage* cshopCard(int32_t card);
