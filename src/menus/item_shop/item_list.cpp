// The shop's item list: the paged two-column list of the shop's stock or of
// the bag's sellable items of one kind, with icons, page labels and arrows.
// It moves its cursor and tells its owner the item under it; it never buys
// or sells by itself.
#include "menus/item_shop.h"

#include "engine/gfx.h"
#include "engine/items.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "pc/text_fit.h"

#include <initializer_list>

namespace {

// Both page sizes are multiples of the two columns: 8 is four rows, 14 is seven. createWindows
// makes 14 item windows, so a page size must not grow past that.
enum { BUY_PAGE = 8, SELL_PAGE = 14, ITEM_FRAME = 49, ARROW_TICKS = 10 };

// Returns 0 for an index without an item, so callers can walk a whole page without finding its end
// first: with 9 stock items and pages of 8, slots 1 to 7 of the second page give 0. Buying reads
// the shop's own row, selling the filtered ids in items.
int32_t idAt(const ShopItemList* list, int32_t index) {
    if (index < 0 || index >= list->count) return 0;
    if (list->selling) return index < SHOP_LIST_IDS ? list->items[index] : 0;
    return list->shopItems ? list->shopItems[index] : 0;
}

// Even indices stand in the left column, odd ones in the right. In a sell list, selection 17 is
// slot 3 of its page of 14: x is 29 + 131 = 160 and y is 36 + 14 * 1 = 50. pageSize is a divisor
// here, so build has to run first.
void placeCursor(ShopItemList* list) {
    int32_t s = list->selection;
    shopCursorMove(list->task.children[LIST_WIN_CURSOR], 29 + 131 * (s % 2), 36 + 14 * ((s % list->pageSize) / 2));
}

void showPage(ShopItemList* list, int32_t show) {
    Task** w = list->task.children;
    if (!show) {
        for (int i = 0; i < list->pageSize; i++) shopHide(w[LIST_WIN_ITEMS + i]);
        for (int32_t slot : {LIST_WIN_PAGE, LIST_WIN_SLASH, LIST_WIN_PAGES, LIST_WIN_L1, LIST_WIN_R1}) shopHide(w[slot]);
        return;
    }
    // Slots past the end of the list are hidden; otherwise a short last page would keep names of
    // the page shown before it.
    for (int i = 0; i < list->pageSize; i++) {
        int32_t id = idAt(list, list->page * list->pageSize + i);
        if (id != 0)
            shopSetText(w[LIST_WIN_ITEMS + i], SHOP_ITEM_NAME_BASE, id);
        else
            shopHide(w[LIST_WIN_ITEMS + i]);
    }
    shopSetNumber(w[LIST_WIN_PAGE], list->page + 1);
    shopSetNumber(w[LIST_WIN_PAGES], list->pages);
    shopSetText(w[LIST_WIN_SLASH], SHOP_TEXT_BASE, 24);
    if (list->pages >= 2) {
        if (list->page > 0)
            shopSetText(w[LIST_WIN_L1], SHOP_TEXT_BASE, 25);
        else
            shopHide(w[LIST_WIN_L1]);
        if (list->page < list->pages - 1)
            shopSetText(w[LIST_WIN_R1], SHOP_TEXT_BASE, 26);
        else
            shopHide(w[LIST_WIN_R1]);
    }
}

// Runs before build, when pageSize is not known yet, so it makes the 14 windows of the larger page
// for either kind of list; a buy list uses the first 8. They stay hidden until showPage gives them
// text.
void createWindows(ShopItemList* list, Task** w) {
    int32_t s = list->selling;
    for (int i = 0; i < 14; i++) {
        TextWindow* t = pcFitWin_ishop_list(MENU_LAYER, 1, (int16_t)(55 + 131 * (i % 2)), (int16_t)(36 + 14 * (i / 2)));
        if (!t) continue;
        t->setDepth(t, list->depth - 1);
        t->setVisible(t, 0);
        w[LIST_WIN_ITEMS + i] = &t->task;
    }
    // selling is used as a number, 0 or 1. The sell page has three more rows of 14 pixels, so its
    // L1 and R1 labels move from y 92 to 134.
    struct Place {
        int32_t slot, x, y;
    } places[] = {{LIST_WIN_PAGE, 155, 96 + 40 * s}, {LIST_WIN_SLASH, 156, 96 + 40 * s}, {LIST_WIN_PAGES, 176, 96 + 40 * s},
                  {LIST_WIN_L1, 45, 92 + 42 * s},    {LIST_WIN_R1, 258, 92 + 42 * s}};
    for (const Place& p : places) {
        TextWindow* t = pcFitWin_ishop_list(MENU_LAYER, 1, (int16_t)p.x, (int16_t)p.y);
        if (!t) continue;
        t->setVisible(t, 0);
        w[p.slot] = &t->task;
    }
    w[LIST_WIN_CURSOR] = shopCursor(list->depth - 1, 29, 36);
    list->panel.duration = 10;
}

void build(ShopItemList* list) {
    Task* task = &list->task;
    // A sell list stops at LIST_HELD once it is built, so that its owner can look at count first;
    // it opens when the owner writes substate 1. A buy list goes to 1 by itself.
    if (list->selling) {
        list->listBag(list);
        list->pageSize = SELL_PAGE;
        task->setSubstate(task, LIST_HELD);
    } else {
        // The lookup leaves the row's length in STITSHOP_funcs.count and does not touch it when
        // there is no row, so the count is read after the call and only with a row in hand.
        list->shopItems = STITSHOP_funcs.getShopItems(list->type);
        list->count = list->shopItems ? STITSHOP_funcs.count : 0;
        // A patched row whose count runs past its ending 0 is read no further.
        for (int32_t i = 0; i < list->count; i++)
            if (list->shopItems[i] == 0) list->count = i;
        list->pageSize = BUY_PAGE;
        task->setSubstate(task, 1);
    }
    // Rounds up: 17 items in pages of 8 make 3 pages, 16 make 2, and an empty list has 0.
    list->pages = list->count / list->pageSize + (list->count % list->pageSize ? 1 : 0);
}

void runList(ShopItemList* list) {
    Task* task = &list->task;
    switch (task->substate) {
        case 0:
            build(list);
            return;
        case 1:
            STITSHOP_funcs.startFade(&list->panel, 1);
            task->nextSubstate(task);
            return;
        // The names wait for the panel to finish opening, since text windows do not take part in
        // its scaling. State 2 is then the resting state in which input is read.
        case 2:
            if (!shopPanelDone(&list->panel)) return;
            showPage(list, 1);
            task->setState(task, 2);
            return;
        // The names go at once, before the panel shrinks. Closing also ends in state 2, so to an
        // owner that state means the list has settled, whether open or closed.
        case LIST_CLOSING:
            STITSHOP_funcs.startFade(&list->panel, 0);
            showPage(list, 0);
            task->nextSubstate(task);
            return;
        case LIST_CLOSING + 1:
            if (shopPanelDone(&list->panel)) task->setState(task, 2);
            return;
    }
}

void changed(ShopItemList* list) {
    list->dialog->showItem(list->dialog, idAt(list, list->selection), 1);
    placeCursor(list);
}

void takeInput(ShopItemList* list) {
    uint16_t moved = shopMoved(), held = shopHeld();
    int32_t page = list->page;
    // L1 and R1 cancel each other: a press of one is ignored while the other is held.
    if ((moved & SHOP_L1) && !(held & SHOP_R1)) {
        if (page > 0) page--;
    } else if ((moved & SHOP_R1) && !(held & SHOP_L1)) {
        if (page < list->pages - 1) page++;
    }
    // A page turn puts the cursor on the first item of the new page (page 2 of 8-item pages starts
    // at 16) and skips the direction keys for this frame.
    if (page != list->page) {
        list->page = page;
        SOUND.playSound(MENU_SOUND_CURSOR);
        list->selection = page * list->pageSize;
        showPage(list, 1);
        changed(list);
        return;
    }
    // The cursor stays within the page shown. With 11 items and pages of 8, the second page runs
    // from 8 to 10. An empty list gives last = -1, and nothing moves.
    int32_t first = list->page * list->pageSize;
    int32_t last = (list->page + 1) * list->pageSize - 1;
    if (last > list->count - 1) last = list->count - 1;
    if (last < first) return;
    int32_t s = list->selection;
    // A step beyond the page is clamped, which may change the column: Up from 9 on a page starting
    // at 8 would be 7, so it lands on 8.
    if (moved & SHOP_UP) {
        s = s - 2 < first ? first : s - 2;
    } else if (moved & SHOP_DOWN) {
        s = s + 2 > last ? last : s + 2;
    }
    // Works on the result of the vertical step, so both can apply in one frame. Left and Right
    // follow the list order: Right from the right column goes to the left of the next row.
    if ((moved & SHOP_LEFT) && !(held & SHOP_DOWN)) {
        s = s - 1 < first ? first : s - 1;
    } else if ((moved & SHOP_RIGHT) && !(held & SHOP_UP)) {
        s = s + 1 > last ? last : s + 1;
    }
    if (s != list->selection) {
        list->selection = s;
        changed(list);
        SOUND.playSound(MENU_SOUND_CURSOR);
    }
}

void drawList(ShopItemList* list) {
    if (list->panel.level <= 0) return;
    int32_t s = list->selling;
    // Icons and arrows appear only when the panel is fully open and at rest; while it moves, just
    // the scaled frame is drawn.
    if (list->panel.level >= PANEL_LEVEL_MAX && !list->panel.active) {
        for (int i = 0; i < list->pageSize; i++) {
            int32_t id = idAt(list, list->page * list->pageSize + i);
            // The ids of a page have no gaps, so the first 0 ends it.
            if (id == 0) break;
            int32_t x = 40 + 131 * (i % 2), y = 36 + 14 * ((i % list->pageSize) / 2);
            shopDrawer(list->depth, 1)->draw(shopIconSheet(), ITEM_FUNCS.getCategory(id), x, y);
            shopDrawer(list->depth, 0)->draw(shopSheet(), ITEM_FRAME, x, y);
        }
        if (list->pages > 1) {
            int32_t now = GFX.funcs.getTime();
            if (now - list->blinkTime > ARROW_TICKS) {
                list->clutRow = (list->clutRow + 1) % 4;
                list->blinkTime = now;
            }
            SpriteDrawer* drawer = shopDrawer(list->depth, 0);
            drawer->setClutRow(list->clutRow);
            if (list->page > 0) drawer->draw(shopSheet(), 16, 30, 95 + 42 * s);
            if (list->page < list->pages - 1) drawer->draw(shopSheet(), 17, 253, 95 + 42 * s);
            // The drawer is shared by the whole shop, so the arrows' colour row must not stay set
            // on it.
            drawer->setClutRow(0);
        }
        shopDrawer(list->depth, 0);
    } else {
        shopDrawer(list->depth, 0);
        shopPanelScale(&list->panel, 160, 71, 1);
    }
    SPRITE_DRAWER->draw(shopSheet(), s ? 7 : 6, 0, 29);
}

}  // namespace

// type has two meanings: the shop's number when buying, the kind of bag item when selling. Nothing
// is listed here; windows and ids are made during the task's updates.
ShopItemList* STITSHOP_createItemList(ShopDialog* dialog, int32_t type, int32_t selling) {
    ShopItemList* list = (ShopItemList*)createTask(STITSHOP_updateItemList, (int32_t)sizeof(ShopItemList),
                                                   LIST_WINDOWS * (int32_t)sizeof(Task*));
    if (!list) return nullptr;
    list->start = STITSHOP_startItemList;
    list->close = STITSHOP_closeItemList;
    list->getSelected = [](ShopItemList* l) { return idAt(l, l->selection); };
    list->showCursor = STITSHOP_showListCursor;
    list->freezeCursor = STITSHOP_freezeListCursor;
    list->refresh = STITSHOP_refreshItemList;
    list->listBag = STITSHOP_listSellable;
    list->layer = MENU_LAYER;
    list->depth = 4;
    list->dialog = dialog;
    list->selling = selling;
    list->type = type;
    return list;
}

void STITSHOP_updateItemList(Task* task, Task** children) {
    ShopItemList* list = (ShopItemList*)task;
    switch (task->state) {
        case TASK_FIRST:
            createWindows(list, children);
            task->nextState(task);
            return;
        case TASK_RUNNING:
            menuUpdateFade(&list->panel);
            runList(list);
            drawList(list);
            return;
        case 2:
            if (list->active) takeInput(list);
            drawList(list);
            return;
    }
}

void STITSHOP_startItemList(ShopItemList* list) { list->task.setState(&list->task, TASK_RUNNING); }

// LIST_CLOSING is written after the state, so that it is the substate runList finds next. Hiding
// the cursor also turns input off.
void STITSHOP_closeItemList(ShopItemList* list) {
    list->task.setState(&list->task, TASK_RUNNING);
    list->task.substate = LIST_CLOSING;
    list->showCursor(list, 0);
}

void STITSHOP_showListCursor(ShopItemList* list, int32_t visible) {
    list->active = visible;
    placeCursor(list);
    shopCursorShow(list->task.children[LIST_WIN_CURSOR], visible);
}

// Unlike hiding, freezing leaves the cursor in view, still and in another palette, while input is
// off.
void STITSHOP_freezeListCursor(ShopItemList* list, int32_t frozen) {
    if (Cursor* c = (Cursor*)list->task.children[LIST_WIN_CURSOR]) {
        c->setPalette(c, frozen ? 7 : 0);
        c->setStill(c, frozen);
    }
    list->active = !frozen;
}

void STITSHOP_refreshItemList(ShopItemList* list) {
    list->listBag(list);
    showPage(list, 1);
    list->dialog->showItem(list->dialog, idAt(list, list->selection), 1);
}

// Keeps the ids with a sell price and packs them without gaps: three bag ids of which the second
// has price 0 give a count of 2. The cap on n keeps both the reads from bag and the writes to
// items within SHOP_LIST_IDS.
void STITSHOP_listSellable(ShopItemList* list) {
    list->count = 0;
    int32_t n = ITEM_FUNCS.list((uint32_t)list->type, list->bag);
    if (n > SHOP_LIST_IDS) n = SHOP_LIST_IDS;
    for (int32_t i = 0; i < n; i++) {
        const ItemInfo* item = ITEM_FUNCS.get(list->bag[i]);
        if (item && item->sellPrice != 0) list->items[list->count++] = (int16_t)list->bag[i];
    }
}
