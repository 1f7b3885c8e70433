// The item screen's paged list: the held items of one list, sixteen to a
// page in two columns, with page arrows and counter; it tells the item
// screen the item under the cursor and hands back a picked usable item.
#include "menus/field_menu_items.h"

#include <algorithm>

#include "engine/file.h"
#include "engine/gfx.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "pc/text_fit.h"
#include "screen_common.h"

// The held-items list type of each option; the sign bit counts worn pieces.
const int32_t STSTATUS_itemLists[ITEM_LIST_OPTIONS] = {
    ITEM_LIST_USABLE,
    (int32_t)(ITEM_LIST_WORN | ITEM_LIST_WEAPONS),
    (int32_t)(ITEM_LIST_WORN | ITEM_LIST_ARMOR),
    (int32_t)(ITEM_LIST_WORN | ITEM_LIST_ACCESSORIES),
    ITEM_LIST_KEY,
};

namespace {

// ENTRY_TITLES is a base: showListPage adds the list number to it, so list 2 takes menu text 24.
// ARROW_STEP_TIME is compared with differences of GFX's getTime.
enum {
    BUTTON_PAGE_BACK = 10,
    BUTTON_PAGE_FORWARD = 11,
    ENTRY_SEPARATOR = 4,
    ENTRY_TITLES = 22,
    ENTRY_PREV = 34,
    ENTRY_NEXT = 35,
    ARROW_STEP_TIME = 10,
    ITEM_TYPE_USABLE = 25,
    ITEM_TYPE_USABLE_LAST = 26,
    LAST_COUNT = STATUS_LIST_IDS - 1,
};

TextWindow* win(ItemList* p, int32_t slot) { return (TextWindow*)p->task.children[slot]; }
Cursor* cursorOf(ItemList* p) { return (Cursor*)p->task.children[LW_CURSOR]; }

// An index outside the list gives 0, which the callers read as an empty slot. This lets the page
// loops ask for sixteen places even when the last page holds fewer.
int32_t idAt(const ItemList* p, int32_t index) { return index >= 0 && index < p->count ? p->items[index] : 0; }

// The cursor is an index into the whole list, not into the page. A page has an even size, so c % 2
// gives the column on any page, while the row needs the remainder first. Cursor 19 gives x 30 +
// 131 = 161 and, from 19 % 16 = 3 and 3 / 2 = 1, y 37 + 14 = 51.
void placeCursor(ItemList* p) {
    const int32_t c = p->cursor;
    if (Cursor* k = cursorOf(p)) k->setPos(k, 30 + 131 * (c % 2), 37 + 14 * ((c % ITEM_LIST_PAGE) / 2));
}

// Sets hasPrev and hasNext from the page as well as the two texts; drawList reads these flags to
// draw the arrow sprites, so they must be brought up to date whenever the page changes.
void showArrows(ItemList* p) {
    const uint8_t* text = STSTATUS_menuText();
    p->hasPrev = p->page > 0;
    p->hasNext = p->page + 1 < p->pageCount;
    if (p->hasPrev)
        STSTATUS_setText(win(p, LW_PREV), text, ENTRY_PREV);
    else
        STSTATUS_hide(win(p, LW_PREV));
    if (p->hasNext)
        STSTATUS_setText(win(p, LW_NEXT), text, ENTRY_NEXT);
    else
        STSTATUS_hide(win(p, LW_NEXT));
}

void showListPage(ItemList* p, int32_t show) {
    if (!show) {
        STSTATUS_hide(win(p, LW_TITLE));
        for (int32_t i = 0; i < ITEM_LIST_PAGE; i++) STSTATUS_hide(win(p, LW_ITEMS + i));
        STSTATUS_hide(win(p, LW_PREV));
        STSTATUS_hide(win(p, LW_NEXT));
        // Without this drawList would go on drawing arrows beside the hidden texts.
        p->hasPrev = p->hasNext = 0;
        return;
    }
    STSTATUS_setText(win(p, LW_TITLE), STSTATUS_menuText(), ENTRY_TITLES + p->list);
    const uint8_t* names = FILE_CACHE.load(ITEM_NAME_TEXT_BASE + LANGUAGE);
    for (int32_t i = 0; i < ITEM_LIST_PAGE; i++) {
        const int32_t id = idAt(p, p->page * ITEM_LIST_PAGE + i);
        if (id != 0)
            STSTATUS_setText(win(p, LW_ITEMS + i), names, id);
        else
            STSTATUS_hide(win(p, LW_ITEMS + i));
    }
    showArrows(p);
}

// The item must be stored before the two calls, since both read screen->item. In an empty list
// idAt gives 0, and both then hide their windows.
void showItemUnderCursor(ItemList* p) {
    p->screen->item = idAt(p, p->cursor);
    STSTATUS_showChosenItem(p->screen, 1);
    STSTATUS_showItemHelp(p->screen, 1);
}

// Brings every text that depends on the page up to date. It doesn't move the cursor sprite, so
// runList and the page flip place that themselves.
void refresh(ItemList* p) {
    showArrows(p);
    showListPage(p, 1);
    showItemUnderCursor(p);
    STSTATUS_setNumber(win(p, LW_PAGE), p->page + 1);
    STSTATUS_setText(win(p, LW_PAGE_SEPARATOR), STSTATUS_menuText(), ENTRY_SEPARATOR);
    STSTATUS_setNumber(win(p, LW_PAGE_COUNT), p->pageCount);
}

// The cursor on reopening: on the item, or where it stood when its last
// piece went.
void placeStart(ItemList* p) {
    // With no item to return to, cursor and page stay as they are.
    if (p->startItem == 0) return;
    for (int32_t i = 0; i < p->count && p->items[i] != 0; i++) {
        if (p->items[i] == p->startItem) {
            p->cursor = i;
            p->page = i / ITEM_LIST_PAGE;
            return;
        }
    }
    // The item is gone from the list, so the old position decides. If another item now stands
    // there, the cursor stays on it. Otherwise it steps back but not past the end: with itemIndex
    // 16 and 16 items left, min(15, 15) puts it on 15, which is page 0. For a position of 0 or 1
    // with nothing there, the cursor is left alone.
    const int32_t k = p->screen->itemIndex;
    if (idAt(p, k) != 0)
        p->cursor = k;
    else if (k >= 2)
        p->cursor = std::min(k - 1, std::max(p->count - 1, 0));
    p->page = p->cursor / ITEM_LIST_PAGE;
}

void createWindows(ItemList* p, Task** children) {
    const int16_t layer = (int16_t)p->layer;
    // Windows are created invisible, because the panels are still closed; runList fills them once
    // the fades are done. A failed creation stores null in the slot.
    auto make = [&](int32_t slot, int16_t x, int16_t y) {
        TextWindow* w = pcFitWin_fmenu_items(layer, 1, x, y);
        if (w) w->setVisible(w, 0);
        children[slot] = w ? &w->task : nullptr;
        return w;
    };
    make(LW_TITLE, 19, 20);
    for (int32_t i = 0; i < ITEM_LIST_PAGE; i++)
        if (TextWindow* w = make(LW_ITEMS + i, (int16_t)(56 + 131 * (i % 2)), (int16_t)(37 + 14 * (i / 2))))
            w->setDepth(w, p->depth - 1);
    make(LW_PAGE, 155, 156);
    make(LW_PAGE_SEPARATOR, 158, 156);
    make(LW_PAGE_COUNT, 178, 156);
    make(LW_PREV, 45, 151);
    make(LW_NEXT, 258, 151);
    // placeStart has run by now, so the cursor is created on its starting place.
    Cursor* c = createCursor(layer, p->depth - 1, (int16_t)(30 + 131 * (p->cursor % 2)),
                             (int16_t)(37 + 14 * ((p->cursor % ITEM_LIST_PAGE) / 2)));
    if (c) c->setVisible(c, 0);
    children[LW_CURSOR] = c ? &c->task : nullptr;
}

// Items can be picked from list 0 alone. The position is noted before the item is tested, which
// does no harm to a later cancel because that overwrites itemIndex with -1. The screen tells a
// pick from a cancel by that value.
void confirm(ItemList* p) {
    if (p->list != 0) return;
    p->screen->itemIndex = p->cursor;
    p->screen->item = idAt(p, p->cursor);
    const ItemEffect* effect = STSTATUS_itemEffect(p->screen->item);
    if (!effect || !(effect->flags & ITEM_FIELD_USE)) return;
    SOUND.playSound(MENU_SOUND_ANSWER);
    // Hides just the kind line; the item's name and help stay up while the member is chosen.
    STSTATUS_showItemHelp(p->screen, -1);
    p->task.setSubstate(&p->task, 3);
}

// Substates 0 and 1 open the panels, 2 takes input, 3 and 4 fold them and end the task. A pick and
// a cancel both leave through 3.
void runList(ItemList* p, Task** windows) {
    Task* t = &p->task;
    switch (t->substate) {
        case 0:
            p->fades[0].duration = p->fades[1].duration = 10;
            STSTATUS_data.funcs.startFade(&p->fades[0], 1);
            STSTATUS_data.funcs.startFade(&p->fades[1], 1);
            t->nextSubstate(t);
            return;
        case 1:
            STSTATUS_data.funcs.updateFade(&p->fades[0]);
            // Both fades start together with the same duration, so waiting for the second is
            // enough.
            if (!STSTATUS_data.funcs.updateFade(&p->fades[1])) return;
            if (Cursor* c = cursorOf(p)) c->setVisible(c, 1);
            refresh(p);
            placeCursor(p);
            p->active = 1;
            t->nextSubstate(t);
            return;
        case 2:
            // A frame that moved the cursor or turned the page takes no confirm or cancel.
            if (STSTATUS_moveItemListCursor(p, windows)) return;
            if (STSTATUS_pressed(BUTTON_CONFIRM)) {
                confirm(p);
            } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                p->screen->itemIndex = -1;
                STSTATUS_fadeItemInfo(p->screen, 0);
                t->setSubstate(t, 3);
            }
            return;
        case 3:
            showListPage(p, 0);
            if (Cursor* c = cursorOf(p)) c->setVisible(c, 0);
            for (int32_t slot : {LW_PAGE, LW_PAGE_SEPARATOR, LW_PAGE_COUNT}) STSTATUS_hide(win(p, slot));
            STSTATUS_data.funcs.startFade(&p->fades[0], 0);
            STSTATUS_data.funcs.startFade(&p->fades[1], 0);
            // Clearing active stops drawList from drawing icons while the panels fold.
            p->hasPrev = p->hasNext = p->active = 0;
            t->nextSubstate(t);
            return;
        case 4:
            // The screen waits in its substate 16 meanwhile and doesn't step its info fade there,
            // so the list does it.
            STSTATUS_itemInfoFaded(p->screen);
            STSTATUS_data.funcs.updateFade(&p->fades[0]);
            if (STSTATUS_data.funcs.updateFade(&p->fades[1])) t->setState(t, TASK_DESTROY);
            return;
        default:
            return;
    }
}

void drawList(ItemList* p) {
    SpriteDrawer* bound = SPRITE_DRAWER;
    SpriteDrawer* d = STSTATUS_drawer(p->layer, p->depth);
    const uint8_t* menuSheet = STSTATUS_sheet(FMENU_SHEET_FILE);
    const uint8_t* system = STSTATUS_sheet(FMENU_SYSTEM_SHEET_FILE);
    d->setTexture(640, 256);
    if (p->pageCount > 1) {
        const int32_t now = GFX.funcs.getTime();
        // The arrows go on to the next of four palette rows once more than 10 time units have
        // passed; the mask wraps frame 3 back to 0.
        if (now - p->time > ARROW_STEP_TIME) {
            p->time = now;
            p->arrowFrame = (p->arrowFrame + 1) & 3;
        }
        d->setClutRow(p->arrowFrame);
        if (p->hasPrev) d->draw(menuSheet, 52, 30, 152);
        if (p->hasNext) d->draw(menuSheet, 53, 253, 152);
        // Back to row 0, so that the sprites drawn after the arrows don't take on their palette.
        d->setClutRow(0);
    }
    if (p->active) {
        const int32_t id = idAt(p, p->cursor);
        const ItemInfo* info = id ? ITEM_FUNCS.get(id) : nullptr;
        const ItemEffect* effect = STSTATUS_itemEffect(id);
        // The extra sprite on the cursor's icon asks for one of two item types besides the
        // field-use flag that confirm tests.
        if (info && (info->type == ITEM_TYPE_USABLE || info->type == ITEM_TYPE_USABLE_LAST) && effect &&
            (effect->flags & ITEM_FIELD_USE)) {
            d->setTexture(320, 0);
            d->draw(system, 64, 41 + 131 * (p->cursor % 2), 37 + 14 * ((p->cursor % ITEM_LIST_PAGE) / 2));
        }
        for (int32_t i = 0; i < ITEM_LIST_PAGE; i++) {
            const int32_t slotId = idAt(p, p->page * ITEM_LIST_PAGE + i);
            if (slotId == 0) continue;
            const int32_t x = 41 + 131 * (i % 2), y = 37 + 14 * (i / 2);
            d->setTexture(320, 0);
            d->draw(system, ITEM_FUNCS.getCategory(slotId), x, y);
            // The two sprites of a slot come from different sheets, so the texture is switched
            // before each.
            d->setTexture(640, 256);
            d->draw(menuSheet, 49, x, y);
        }
    }
    d->setTexture(640, 256);
    if (STSTATUS_scalePanel(p->fades[1].level, 12, 23, true, false)) d->draw(menuSheet, 48, 12, 18);
    if (STSTATUS_scalePanel(p->fades[0].level, 160, 96, false, true)) d->draw(menuSheet, 46, 0, 30);
    // Gives the drawer that was bound on entry back to the code that runs after this.
    if (bound && bound != d) bound->bind(bound);
}

}  // namespace

// The list keeps a plain pointer to the screen and writes its result through it, so the screen
// must outlive the list. Returns null if the task can't be created.
ItemList* STSTATUS_createItemList(ItemScreen* screen, int32_t list, int32_t item) {
    ItemList* p = (ItemList*)createTask(STSTATUS_updateItemList, sizeof(ItemList), LW_COUNT * sizeof(Task*));
    if (!p) return nullptr;
    p->screen = screen;
    p->layer = ITEM_LIST_LAYER;
    p->depth = ITEM_LIST_DEPTH;
    p->list = list;
    if (item != 0) p->startItem = item;
    return p;
}

// An option out of range falls back to the first list type. The usable items are gathered in bag
// and then copied, so the rest of the code reads items whichever list is open.
void STSTATUS_fillItemList(ItemList* p) {
    const int32_t type = STSTATUS_itemLists[p->list >= 0 && p->list < ITEM_LIST_OPTIONS ? p->list : 0];
    int32_t n = STSTATUS_data.funcs.listItems(type, p->list == 0 ? p->bag : p->items);
    // One entry always stays 0, so that the list's end can be found.
    n = std::max(0, std::min(n, (int32_t)LAST_COUNT));
    if (p->list == 0) std::copy(p->bag, p->bag + n, p->items);
    std::fill(p->items + n, p->items + STATUS_LIST_IDS, 0);
    p->count = n;
}

void STSTATUS_updateItemList(Task* task, Task** children) {
    ItemList* p = (ItemList*)task;
    switch (task->state) {
        // The order matters: placeStart searches the filled list, and createWindows needs the
        // cursor it sets.
        case TASK_FIRST:
            task->nextState(task);
            STSTATUS_fillItemList(p);
            // An empty list still counts as one page, where the division alone would give 0. 16
            // items give 31 / 16 = 1 page, 17 give 32 / 16 = 2.
            p->pageCount = p->count <= 15 ? 1 : (p->count + ITEM_LIST_PAGE - 1) / ITEM_LIST_PAGE;
            placeStart(p);
            createWindows(p, children);
            return;
        case TASK_RUNNING:
            runList(p, children);
            drawList(p);
            return;
        default:
            return;
    }
}

// Returns 1 if the cursor or page changed, which makes runList skip the buttons for that frame. A
// page button is ignored while the opposite one is held.
int32_t STSTATUS_moveItemListCursor(ItemList* p, Task**) {
    const int32_t was = p->page;
    if (!STSTATUS_held(BUTTON_PAGE_FORWARD) && STSTATUS_pressedOrRepeated(BUTTON_PAGE_BACK)) {
        if (p->page > 0) p->page--;
    } else if (!STSTATUS_held(BUTTON_PAGE_BACK) && STSTATUS_pressedOrRepeated(BUTTON_PAGE_FORWARD)) {
        if (p->page < p->pageCount - 1) p->page++;
    }
    if (p->page != was) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        // A new page starts on its first slot, and 30, 37 is that slot's place on the grid.
        p->cursor = p->page * ITEM_LIST_PAGE;
        if (Cursor* c = cursorOf(p)) c->setPos(c, 30, 37);
        refresh(p);
        return 1;
    }
    if (p->count == 0) return 0;
    const int32_t first = p->page * ITEM_LIST_PAGE;
    // The cursor stays between these two bounds. With 20 items, page 1 runs from 16 to min(31, 19)
    // = 19.
    const int32_t last = std::max(first, std::min(first + ITEM_LIST_PAGE - 1, p->count - 1));
    const int32_t before = p->cursor;
    // Up and down move by a row of two and are clamped, so they can end in the other column: down
    // from 18 with last at 19 gives 19, up from 17 on page 1 gives 16.
    if (STSTATUS_pressedOrRepeated(BUTTON_UP))
        p->cursor = std::max(first, p->cursor - 2);
    else if (STSTATUS_pressedOrRepeated(BUTTON_DOWN))
        p->cursor = std::min(last, p->cursor + 2);
    // Left and right step through the index, so right from 17 goes to 18, the start of the next
    // row. This runs after up and down, and one frame can apply both: from 19, up and left give 17
    // and then 16.
    if (STSTATUS_pressedOrRepeated(BUTTON_LEFT) && !STSTATUS_held(BUTTON_DOWN))
        p->cursor = std::max(first, p->cursor - 1);
    else if (STSTATUS_pressedOrRepeated(BUTTON_RIGHT) && !STSTATUS_held(BUTTON_UP))
        p->cursor = std::min(last, p->cursor + 1);
    if (p->cursor == before) return 0;
    SOUND.playSound(MENU_SOUND_CURSOR);
    placeCursor(p);
    showItemUnderCursor(p);
    return 1;
}
