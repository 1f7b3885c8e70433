// The item shop (mode 0x0F00): its root with the Buy/Sell choice, the stock
// tables, the item list, the equipment rules, the info panel and the buying
// and selling dialogs.
#pragma once

#include <cstdint>

#include "engine/gfx.h"
#include "engine/sprite.h"
#include "engine/task.h"
#include "engine/text_window.h"
#include "shared/menu_kit.h"
#include "shared/menu_sounds.h"

enum {
    SHOP_MENU_SHEET_FILE = 0x402,
    SHOP_ARCHIVE_FILE = 0x403,
    SHOP_ICON_FILE = 0x286,
    SHOP_TEXT_BASE = 113,
    SHOP_ITEM_NAME_BASE = 106,
    SHOP_ITEM_DESC_BASE = 99,
    SHOP_NAME_BASE = 148,
    // Matches the stock arrays, numbered 0 to 30. STITSHOP_shops takes its size from this value,
    // so adding a shop means raising it and supplying another array.
    SHOP_COUNT = 31,
    // STITSHOP_shopNames has only this many entries, so shop number 30 must be ruled out before
    // the table is indexed.
    SHOP_NAMED = 30,  // shops with a title; the last shop has none
    // Sizes both `items` and `bag` in ShopItemList, so an index that fits one fits the other.
    SHOP_LIST_IDS = 404,
    SHOP_CLOSE_FRAMES = 30,
    SHOP_BAG_MAX = 99,
    SHOP_MONEY_MAX = 9999999,
    SHOP_STAT_CAP = 999,
    SHOP_STAT_ROWS = 13,
    SHOP_PARTY_PLACES = 3,
};

// Pad bits of controller 0.
enum : uint16_t {
    // Each mask is 1 shifted by the logical button number: up is 0x0010 and confirm is 0x2000. The
    // 16-bit type is the one shopPressed, shopMoved and shopHeld return, so masks can be combined
    // with | and tested in one step.
    SHOP_UP = 1u << 4,
    SHOP_RIGHT = 1u << 5,
    SHOP_DOWN = 1u << 6,
    SHOP_LEFT = 1u << 7,
    SHOP_L1 = 1u << 10,
    SHOP_R1 = 1u << 11,
    SHOP_TRIANGLE = 1u << 12,
    SHOP_CONFIRM = 1u << 13,
    SHOP_CANCEL = 1u << 14,
};

struct ShopList {
    int32_t count;
    const int16_t* items;  // ends with a 0 that count leaves out
};

struct StatBlock {
    int16_t stats[19];
    int16_t penalties[3];
};

struct ItemShopFuncs {
    // One counter serves all shops, so a caller has to read it before asking for another shop's
    // list.
    int32_t count;  // of the last list getShopItems gave
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
    const int16_t* (*getShopItems)(int32_t shop);
    int32_t (*canEquip)(int32_t partner, int32_t item);
    int32_t (*compareEquip)(int32_t partner, int32_t item);
    void (*equip)(int32_t partner, int32_t slot, int32_t item, int32_t fromBag);
};

extern ItemShopFuncs STITSHOP_funcs;
extern const MenuKitCopy STITSHOP_kit;
extern ShopList STITSHOP_shops[SHOP_COUNT];
// Declared without sizes, so sizeof cannot measure these arrays from this header. A reader depends
// on ShopList's count or on the closing 0.
extern int16_t STITSHOP_stock0[], STITSHOP_stock1[], STITSHOP_stock2[], STITSHOP_stock3[], STITSHOP_stock4[],
    STITSHOP_stock5[], STITSHOP_stock6[], STITSHOP_stock7[], STITSHOP_stock8[], STITSHOP_stock9[], STITSHOP_stock10[],
    STITSHOP_stock11[], STITSHOP_stock12[], STITSHOP_stock13[], STITSHOP_stock14[], STITSHOP_stock15[],
    STITSHOP_stock16[], STITSHOP_stock17[], STITSHOP_stock18[], STITSHOP_stock19[], STITSHOP_stock20[],
    STITSHOP_stock21[], STITSHOP_stock22[], STITSHOP_stock23[], STITSHOP_stock24[], STITSHOP_stock25[],
    STITSHOP_stock26[], STITSHOP_stock27[], STITSHOP_stock28[], STITSHOP_stock29[], STITSHOP_stock30[];
extern const int32_t STITSHOP_shopNames[SHOP_NAMED];
// There are 13 entries against the 19 stats of a StatBlock, so the rows cannot cover every stat
// one to one.
extern const int32_t STITSHOP_stats[SHOP_STAT_ROWS];
extern const Vec2 STITSHOP_changePos[6];
extern const int32_t STITSHOP_kindStrings[9];
// Four entries, the same number as the kinds 0-3 of ShopSell's `type` and the windows from
// SELL_WIN_TYPES on.
extern const int32_t STITSHOP_sellLists[4];

// The root.
struct ItemShop {
    // Has to stay the first member: the update function is handed a Task pointer, and that equals
    // the ItemShop's address only while the task lies at offset 0. The other task structs here
    // follow the same rule.
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t bgScroll;  // 0-95
    int32_t bgTick;
    int32_t shop;
    int32_t choice;  // 0 Buy, 1 Sell
    PanelAnim panels[4];  // title, money, Buy/Sell, help
    void (*showMoney)(ItemShop* shop);
};
// Slot numbers of the root's children. Buy and Sell are neighbours, so SHOP_WIN_BUY + choice gives
// the label's slot: choice 1 gives 4 + 1 = 5, SHOP_WIN_SELL.
enum {
    SHOP_WIN_TITLE,
    SHOP_WIN_HELP,
    SHOP_WIN_MONEY,
    SHOP_WIN_MONEY_LABEL,
    SHOP_WIN_BUY,
    SHOP_WIN_SELL,
    SHOP_WIN_CURSOR,
    SHOP_WIN_DIALOG,
    SHOP_WIN_FADE,
    SHOP_WINDOWS,
};

// What the item list expects of its owner.
struct ShopDialog {
    Task task;
    // ShopBuy and ShopSell begin with the same two members in the same order, which lets the list
    // call either owner through a ShopDialog pointer. A field placed before this one in any of the
    // three would make the call go through the wrong memory.
    void (*showItem)(ShopDialog* dialog, int32_t item, int32_t quantity);
};

struct ShopItemList {
    Task task;
    ShopDialog* dialog;
    int32_t layer;
    int32_t depth;
    int32_t selling;
    // The number alone is ambiguous, so `selling` has to be looked at first.
    int32_t type;  // the shop number, or the list type when selling
    int16_t items[SHOP_LIST_IDS];
    int32_t bag[SHOP_LIST_IDS];
    const int16_t* shopItems;
    int32_t active;
    int32_t selection;
    int32_t count;
    int32_t page;
    int32_t pages;
    int32_t clutRow;
    int32_t blinkTime;
    // Must not exceed 14, the number of item windows: a fifteenth item would land on slot 14,
    // which is LIST_WIN_PAGE.
    int32_t pageSize;
    PanelAnim panel;
    void (*start)(ShopItemList* list);
    void (*close)(ShopItemList* list);
    int32_t (*getSelected)(ShopItemList* list);
    void (*showCursor)(ShopItemList* list, int32_t visible);
    void (*freezeCursor)(ShopItemList* list, int32_t frozen);
    void (*refresh)(ShopItemList* list);
    void (*listBag)(ShopItemList* list);
};
enum {
    LIST_WIN_ITEMS,
    LIST_WIN_PAGE = LIST_WIN_ITEMS + 14,
    LIST_WIN_SLASH,
    LIST_WIN_PAGES,
    LIST_WIN_L1,
    LIST_WIN_R1,
    LIST_WIN_CURSOR,
    LIST_WINDOWS,
};
// The values do not follow the order of events. Held is above closing, so a test such as >=
// LIST_CLOSING would catch a held list too.
enum { LIST_HELD = 100, LIST_CLOSING = 50 };

// Keeps both complete stat blocks, so any stat can be compared with and without the item without
// working out either one again.
struct ShopPartnerInfo {
    StatBlock current;
    StatBlock withItem;
    int32_t slot;
    int32_t changes;
    // As many entries as a partner has value windows, offsets 3 to 10. Changing the number means
    // changing INFO_PARTNER_WINDOWS as well.
    int32_t rows[8];
};

struct ShopInfo {
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t selling;
    int32_t page;
    int32_t partyCount;
    ShopPartnerInfo partners[SHOP_PARTY_PLACES];
    int32_t item;
    int32_t quantity;
    int32_t hasStats;
    int32_t shown;
    PanelAnim panels[4];  // item rows, page hint, description, partner page
    void (*showItem)(ShopInfo* info, int32_t item, int32_t quantity);
    void (*close)(ShopInfo* info);
    void (*setKindVisible)(ShopInfo* info, int32_t visible);
    void (*turnPage)(ShopInfo* info);
    void (*refreshPartner)(ShopInfo* info, int32_t member);
};
// The INFO_PARTNER names are offsets inside one partner's block of 11 windows, not slots. The slot
// is INFO_WIN_PARTNERS + member * 11 + offset: for member 1 the second value window is 9 + 11 + 3
// + 1 = 24. Three blocks fill slots 9 to 41, which puts the hint at 42.
enum {
    INFO_WIN_NAME,
    INFO_WIN_EQUIPPED_LABEL,
    INFO_WIN_EQUIPPED,
    INFO_WIN_OWNED_LABEL,
    INFO_WIN_OWNED,
    INFO_WIN_PRICE_LABEL,
    INFO_WIN_PRICE,
    INFO_WIN_DESC,
    INFO_WIN_KIND,
    INFO_WIN_PARTNERS,
    INFO_PARTNER_NAME = 0,
    INFO_PARTNER_MARKS = 1,
    INFO_PARTNER_VALUES = 3,
    INFO_PARTNER_WINDOWS = 11,
    INFO_WIN_HINT = INFO_WIN_PARTNERS + SHOP_PARTY_PLACES * INFO_PARTNER_WINDOWS,
    INFO_WINDOWS,
};
enum { INFO_IDLE = 3, INFO_HELD = 7, INFO_CLOSING = 50 };

struct ShopBuy {
    Task task;
    // Has to remain directly after the task, where ShopDialog expects it.
    void (*showItem)(ShopDialog* dialog, int32_t item, int32_t quantity);
    ItemShop* shop;
    int32_t layer;
    int32_t depth;
    int32_t item;
    int32_t quantity;
    int32_t max;
    int32_t blink;
    int32_t blinkTime;
    int32_t choice;
    int32_t partner;
    int32_t markerShown;
    int32_t markerFrame;
    int32_t markerTime;
    PanelAnim panels[4];  // quantity, total, message bar, equipped bar
};
enum {
    BUY_WIN_LIST,
    BUY_WIN_INFO,
    BUY_WIN_QUANTITY_LABEL,
    BUY_WIN_TIMES,
    BUY_WIN_QUANTITY,
    BUY_WIN_TOTAL,
    BUY_WIN_YES,
    BUY_WIN_NO,
    BUY_WIN_CURSOR,
    BUY_WINDOWS,
};

struct ShopSell {
    Task task;
    void (*showItem)(ShopDialog* dialog, int32_t item, int32_t quantity);
    ItemShop* shop;
    int32_t layer;
    int32_t depth;
    int32_t type;  // the kind chosen, 0-3
    int32_t item;
    int32_t quantity;
    int32_t max;
    int32_t blink;
    int32_t blinkTime;
    int32_t choice;
    PanelAnim panels[5];  // kinds, quantity, total, unused, message
};
// The four kind windows take slots 3 to 6, so kind 2 is at SELL_WIN_TYPES + 2 = 5 and the quantity
// label starts at 7.
enum {
    SELL_WIN_LIST,
    SELL_WIN_INFO,
    SELL_WIN_CURSOR,
    SELL_WIN_TYPES,
    SELL_WIN_QUANTITY_LABEL = SELL_WIN_TYPES + 4,
    SELL_WIN_TIMES,
    SELL_WIN_QUANTITY,
    SELL_WIN_TOTAL,
    SELL_WIN_YES,
    SELL_WIN_NO,
    SELL_WIN_MESSAGE,
    SELL_WINDOWS,
};

// Root, scene and files.
Task* STITSHOP_start();
void STITSHOP_updateScene(Task* task, Task** children);
Task* STITSHOP_createShop();
void STITSHOP_updateShop(Task* task, Task** children);
void STITSHOP_showMoney(ItemShop* shop);
const int16_t* STITSHOP_getShopItems(int32_t shop);
void STITSHOP_loadFiles();
int32_t STITSHOP_filesLoading();
ScreenFade* STITSHOP_createFader();

// Equipment rules.
int32_t STITSHOP_canEquip(int32_t partner, int32_t item);
int32_t STITSHOP_compareEquip(int32_t partner, int32_t item);
// Unlike the two checks above, this needs a slot, so the caller must have settled on one
// beforehand.
void STITSHOP_equip(int32_t partner, int32_t slot, int32_t item, int32_t fromBag);
// The result goes into a block the caller provides, so the current and the with-item figures can
// be held side by side.
void STITSHOP_computeStats(int32_t partner, StatBlock* out);
// Changes the array in place. `delta` is signed, so one function can both raise and lower a stat.
void STITSHOP_addStat(int16_t* stats, int32_t code, int32_t delta);

// Item list.
ShopItemList* STITSHOP_createItemList(ShopDialog* dialog, int32_t type, int32_t selling);
void STITSHOP_updateItemList(Task* task, Task** children);
void STITSHOP_startItemList(ShopItemList* list);
void STITSHOP_closeItemList(ShopItemList* list);
void STITSHOP_showListCursor(ShopItemList* list, int32_t visible);
void STITSHOP_freezeListCursor(ShopItemList* list, int32_t frozen);
void STITSHOP_refreshItemList(ShopItemList* list);
void STITSHOP_listSellable(ShopItemList* list);

// Info panel.
ShopInfo* STITSHOP_createInfo(int32_t selling, int32_t item);
void STITSHOP_updateInfo(Task* task, Task** children);
void STITSHOP_setInfoItem(ShopInfo* info, int32_t item, int32_t quantity);
void STITSHOP_closeInfo(ShopInfo* info);
void STITSHOP_turnInfoPage(ShopInfo* info);
void STITSHOP_refreshPartner(ShopInfo* info, int32_t member);
void STITSHOP_fillPartnerRows(ShopInfo* info, Task** windows, int32_t member);

// Dialogs.
ShopBuy* STITSHOP_createBuy(ItemShop* shop);
void STITSHOP_updateBuy(Task* task, Task** children);
// Takes a ShopDialog rather than a ShopBuy so that its type fits the `showItem` pointer.
void STITSHOP_showBuyItem(ShopDialog* buy, int32_t item, int32_t quantity);
ShopSell* STITSHOP_createSell(ItemShop* shop);
void STITSHOP_updateSell(Task* task, Task** children);
void STITSHOP_showSellItem(ShopDialog* sell, int32_t item, int32_t quantity);

// Pieces every part of the shop shares.
const uint8_t* shopSheet();
const uint8_t* shopIconSheet();
const uint8_t* shopText(int32_t base);
uint16_t shopPressed();
uint16_t shopMoved();  // pressed or auto-repeating
uint16_t shopHeld();
SpriteDrawer* shopDrawer(int32_t depth, int32_t icons);
// Scales the drawer by a moving panel about the pivot (horizontally or
// vertically); 0 when the panel is shut.
int32_t shopPanelScale(const PanelAnim* panel, int32_t pivotX, int32_t pivotY, int32_t vertical);
// The arrays differ in length, four panels in ShopBuy and five in ShopSell, and a pointer does not
// carry its length, so `count` must match the array passed.
void shopTickPanels(PanelAnim* panels, int32_t count);
int32_t shopPanelDone(const PanelAnim* panel);
TextWindow* shopWindow(Task* window);
void shopHide(Task* window);
void shopSetText(Task* window, int32_t base, int32_t entry);
void shopSetNumber(Task* window, int32_t value);
Task* shopCursor(int32_t depth, int32_t x, int32_t y);
void shopCursorShow(Task* cursor, int32_t visible);
void shopCursorMove(Task* cursor, int32_t x, int32_t y);
int32_t shopIsEquipment(int32_t item);
int32_t shopBagCount(int32_t item);
// The partner of party member `member`, counted over the filled places; -1.
int32_t shopPartyPartner(int32_t member);
int32_t shopWearable(int32_t partner, int32_t item);
