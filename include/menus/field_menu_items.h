// The field menu's item screen: the five item lists as options, the paged
// list panel it opens on one of them, and the rule that uses a restoring or
// stat-raising item on a party member.
#pragma once

#include <cstdint>

#include "engine/content.h"
#include "menus/field_menu.h"

enum {
    ITEM_SCREEN_DEPTH = 6,
    ITEM_LIST_OPTIONS = 5,
    ITEM_LIST_PAGE = 16,
    ITEM_LIST_LAYER = 4096,
    ITEM_LIST_DEPTH = 3,
    ITEM_NAME_TEXT_BASE = 106,
    ITEM_INFO_TEXT_BASE = 99,
    ITEM_FIELD_USE = 1,  // bit of an item effect's flags: usable from the field menu
};

// An item used or a technique cast; a refusal sounds MENU_SOUND_CONFIRM.
enum : int32_t { ITEM_SOUND_USED = 0x40014 };

// The item screen's child slots, in order.
enum {
    IW_TITLE = 0,
    IW_PAGES = 1,  // three pages of 11 windows
    IW_HELP = 34,
    IW_KIND,
    IW_ANSWERS,  // two
    IW_ANSWER_CURSOR = IW_ANSWERS + 2,
    IW_MONEY,
    IW_MONEY_LABEL,
    IW_OPTIONS,  // five
    IW_OPTION_CURSOR = IW_OPTIONS + ITEM_LIST_OPTIONS,
    IW_ITEM_NAME,
    IW_EQUIPPED_LABEL,
    IW_EQUIPPED,
    IW_OWNED_LABEL,
    IW_OWNED,
    IW_PANEL,
    IW_COUNT,
};

// The screen. `base` holds the pattern's fields: P0-P2 the pages, F0 the
// title panel, F1 the bottom bar, F the item information panel. The task's
// own `step` is 1 while the bottom bar stayed open across a reopening.
struct ItemScreen {
    PagedScreen base;
    PartnerPage pages[3];
    int32_t option;     // the chosen list, 0-4
    int32_t item;       // the item under the list cursor, or the one in use
    int32_t itemIndex;  // what the list panel handed back, -1 for a cancel
    int32_t itemShown;
    int16_t items[STATUS_LIST_IDS];
    int32_t itemCount;
    int32_t member;
    int32_t cursorShown, cursorFrame, cursorTime;
    int32_t blink, blinkFrame, blinkTime;
    PanelAnim fades2[2];  // G0 the options panel, G1 the money panel
};

// The list panel's child slots, in order.
enum {
    LW_TITLE = 0,
    LW_ITEMS,  // 8 rows x 2 columns, row-major
    LW_PAGE = LW_ITEMS + ITEM_LIST_PAGE,
    LW_PAGE_SEPARATOR,
    LW_PAGE_COUNT,
    LW_PREV,
    LW_NEXT,
    LW_CURSOR,
    LW_COUNT,
};

struct ItemList {
    Task task;
    ItemScreen* screen;
    int32_t layer;
    int32_t depth;
    int32_t list;
    int32_t startItem;
    int32_t active;
    int32_t count;  // ids in `items`, at most STATUS_LIST_IDS - 1, so a 0 always ends them
    int16_t items[STATUS_LIST_IDS];
    int16_t bag[STATUS_LIST_IDS];
    int32_t cursor;  // index into `items`
    int32_t arrowFrame, time;
    int32_t page, pageCount;
    int32_t hasPrev, hasNext;
    PanelAnim fades[3];  // 0 the list body, 1 the title plate
};

// One row of the stat items: the effect kind, the stat it raises, its cap.
struct StatusStatItem {
    int16_t kind;
    int16_t stat;
    int16_t max;
};

extern const int32_t STSTATUS_itemLists[ITEM_LIST_OPTIONS];
extern const int32_t STSTATUS_kindStrings0[9];
extern const StatusStatItem STSTATUS_statItems[16];

// The screen.
Task* STSTATUS_createItemScreen(FieldMenuScreen* menu, int32_t extra);
void STSTATUS_updateItemScreen(Task* task, Task** children);
void STSTATUS_showMoney(ItemScreen* screen, Task** windows, int32_t show);
void STSTATUS_showItemLists(ItemScreen* screen, Task** windows, int32_t show);
void STSTATUS_showChosenItem(ItemScreen* screen, int32_t show);
// Mode 1: the item's description, and a weapon's kind; -1 hides the kind
// line; 0 hides both lines.
void STSTATUS_showItemHelp(ItemScreen* screen, int32_t mode);
void STSTATUS_fadeItemInfo(ItemScreen* screen, int32_t show);
int32_t STSTATUS_itemInfoFaded(ItemScreen* screen);

// The list panel.
ItemList* STSTATUS_createItemList(ItemScreen* screen, int32_t list, int32_t item);
void STSTATUS_updateItemList(Task* task, Task** children);
void STSTATUS_fillItemList(ItemList* panel);
// 1 when the page or the cursor moved this frame.
int32_t STSTATUS_moveItemListCursor(ItemList* panel, Task** windows);

// The item's effect record, or null for an item without one (equipment, an
// id without a row).
const ItemEffect* STSTATUS_itemEffect(int32_t item);

// What applying an effect to a member's stats came to.
enum { ITEM_REFUSED = 0, ITEM_DONE = 1, ITEM_FULL = 2 };
// Applies `effect` to the 19 stats; `value` receives the number the message
// shows. Draws the random gain of a stat item through RANDOM.
int32_t STSTATUS_applyItemEffect(int16_t* stats, const ItemEffect* effect, int32_t* value);
// Uses `item` on party slot `member`: the message goes to the help window,
// one piece is taken on success, and the member's page is redrawn.
void STSTATUS_useItem(ItemScreen* screen, Task** windows);
