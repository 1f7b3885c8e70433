// The equipment panel of the status screen: the six slots, then for one
// slot a scrolling list of the remove entry, the held items the partner may
// wear there and, greyed, the others; the status screen's values box
// previews the item under the cursor, and confirm equips it.
#include "menus/field_menu.h"
#include "menus/field_menu_items.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_boxes.h"
#include "pc/ext_tables.h"
#include "pc/text_fit.h"
#include "screen_common.h"

// Runs a two-level equipment menu as one task: first a choice of six slots, then a scrolling list
// of items for the chosen slot. Each update runs the substate machine and then draws from the same
// fields, so a change shows at once. Text sits in child windows, found by fixed child indices,
// while icons and boxes go through a local sprite drawer. Four fades open and close the boxes, and
// text is set only after its box has opened. The owning screen is told which item to preview, and
// the shared function table decides what may be worn and does the equipping.
const int32_t STSTATUS_slotStrings[6] = {65, 66, 67, 77, 68, 68};
// Indexed by item kind minus one, as kinds count from 1.
const int32_t STSTATUS_kindStrings[8] = {67, 77, 79, 65, 66, 68, 80, 68};
// The list requested from listItems for each slot; slots 2 and 3 share one, and so do slots 4 and
// 5.
const int32_t STSTATUS_slotLists[6] = {6, 7, 5, 5, 4, 4};

namespace {

enum {
    SLOT_CURSOR_X = 165,
    SLOTS_Y = 49,
    LIST_CURSOR_X = 134,
    LIST_Y = 75,
    GREYED = 7,
    ARROW_TIME = 8,
    PAGE = EQUIP_LIST_ROWS,
};

SpriteDrawer gDrawer;

Task* win(EquipPanel* p, int32_t slot) { return p->task.children[slot]; }
// Each list row owns three windows in a run: name, times sign and count. Row 2, column 1 is
// EQUIP_ROWS + 7. createEquipWindows must keep this order.
Task* rowWindow(EquipPanel* p, int32_t row, int32_t column) { return win(p, EQUIP_ROWS + 3 * row + column); }
Cursor* cursorAt(EquipPanel* p, int32_t slot) { return (Cursor*)win(p, slot); }
int16_t* equipOf(EquipPanel* p) { return GAME.funcs.getPartnerStats(p->partner)->equip; }
int32_t canEquip(EquipPanel* p, int32_t item) { return STSTATUS_data.funcs.canEquip(p->partner, p->slot, item); }
const uint8_t* menuText() { return STSTATUS_menuText(); }

void showCursor(Cursor* c, int32_t x, int32_t y, int32_t visible) {
    if (!c) return;
    c->setPos(c, x, y);
    c->setVisible(c, visible);
}

void hideCursor(Cursor* c) {
    if (c) c->setVisible(c, 0);
}

// An empty slot, with an item of 0 or less, shows the slot's own name instead.
void showItemOrSlot(Task* w, int32_t item, int32_t slot) {
    if (item > 0)
        STSTATUS_setText(w, STSTATUS_itemText(), item);
    else
        STSTATUS_setText(w, menuText(), STSTATUS_slotStrings[slot]);
}

void showEquipment(EquipPanel* p, int32_t show) {
    for (int32_t i = 0; i < 6; i++) {
        if (show)
            showItemOrSlot(win(p, EQUIP_SLOTS + i), equipOf(p)[i], i);
        else
            STSTATUS_hide(win(p, EQUIP_SLOTS + i));
    }
}

void showSlotItem(EquipPanel* p, int32_t show) {
    if (!show) {
        STSTATUS_hide(win(p, EQUIP_SLOT_TITLE));
        STSTATUS_hide(win(p, EQUIP_SLOT_ITEM));
        return;
    }
    STSTATUS_setText(win(p, EQUIP_SLOT_TITLE), menuText(), 32);
    showItemOrSlot(win(p, EQUIP_SLOT_ITEM), equipOf(p)[p->slot], p->slot);
}

// Fills the help line and the kind line for the item under the cursor. The remove entry has no
// item text, so it gets a fixed string and no kind.
void showEquipItem(EquipPanel* p, int32_t item) {
    Task* help = win(p, EQUIP_HELP);
    Task* kind = win(p, EQUIP_KIND);
    if (item <= 0) {
        STSTATUS_setText(help, menuText(), 81);
        STSTATUS_hide(kind);
        return;
    }
    STSTATUS_setText(help, FILE_CACHE.load(ITEM_INFO_TEXT_BASE + LANGUAGE), item);
    // Only kinds 1-8 have a name; any other kind leaves the line hidden.
    const int32_t k = STSTATUS_itemKind(item);
    // The kind is named only for slots 2 and 3, the two that draw on the same item list.
    if ((p->slot == 2 || p->slot == 3) && k >= 1 && k <= 8)
        STSTATUS_setText(kind, menuText(), STSTATUS_kindStrings[k - 1]);
    else
        STSTATUS_hide(kind);
}

// Rewrites the visible rows from the scroll position; called on entry and after each scroll, with
// 0 to hide them all.
void showEquipList(EquipPanel* p, int32_t show) {
    if (!show) {
        STSTATUS_hide(win(p, EQUIP_LIST_TITLE));
        for (int32_t i = 0; i < 3 * EQUIP_LIST_ROWS; i++) STSTATUS_hide(win(p, EQUIP_ROWS + i));
        STSTATUS_hide(win(p, EQUIP_HELP));
        STSTATUS_hide(win(p, EQUIP_KIND));
        return;
    }
    STSTATUS_setText(win(p, EQUIP_LIST_TITLE), menuText(), STSTATUS_slotStrings[p->slot]);
    for (int32_t i = 0; i < EQUIP_LIST_ROWS; i++) {
        const int32_t e = i + p->scroll;
        // Rows past the end are left untouched. This can only happen in a list shorter than a
        // page, which cannot scroll, so no row from an earlier position is left standing there.
        if (e > p->count - 1) break;
        const int32_t item = p->items[e];
        Task* name = rowWindow(p, i, 0);
        Task* times = rowWindow(p, i, 1);
        Task* count = rowWindow(p, i, 2);
        if (item > 0) {
            STSTATUS_setText(name, STSTATUS_itemText(), item);
            // Windows are reused as the list scrolls, so each row sets its palette again;
            // otherwise a greyed row would pass its colour on to the next item shown there.
            if (TextWindow* w = (TextWindow*)name) w->setPalette(w, canEquip(p, item) ? 0 : GREYED);
            STSTATUS_setText(times, menuText(), 64);
            if (TextWindow* w = (TextWindow*)times) w->setRightAlign(w, 1);
            STSTATUS_setNumber(count, *pcItemCountRef(item));
            continue;
        }
        if (item == -1) {
            STSTATUS_setText(name, menuText(), 69);
            if (TextWindow* w = (TextWindow*)name) w->setPalette(w, 0);
        } else {
            STSTATUS_hide(name);
        }
        STSTATUS_hide(times);
        STSTATUS_hide(count);
        STSTATUS_hide(win(p, EQUIP_HELP));
        STSTATUS_hide(win(p, EQUIP_KIND));
    }
    // Must come after the loop, because the remove entry's row hides the help lines on its way.
    // The index is valid even with nothing held, since the remove entry makes the count at least
    // 1.
    showEquipItem(p, p->items[p->cursor + p->scroll]);
}

// The slot's list: the remove entry, then the held items the partner may
// wear there, then the others. Both lists hold STATUS_LIST_IDS ids.
void buildList(EquipPanel* p) {
    const int32_t n = STSTATUS_data.funcs.listItems(STSTATUS_slotLists[p->slot], p->owned);
    int32_t k = 0;
    p->items[k++] = -1;
    // Two passes over the held items keep their order within each group. Held 10, 11, 12 with 11
    // not wearable gives -1, 10, 12, 11 and a count of 4.
    for (int32_t allowed : {1, 0})
        for (int32_t i = 0; i < n && k < STATUS_LIST_IDS; i++)
            if ((canEquip(p, p->owned[i]) != 0) == (allowed != 0)) p->items[k++] = p->owned[i];
    p->count = k;
}

void endScrollBar(EquipPanel* p) {
    if (Task* bar = win(p, EQUIP_SCROLL_BAR)) bar->setState(bar, TASK_DESTROY);
}

// Slot -1 with item 0 is what the panel passes when there is nothing to preview: on a greyed row
// or after a cancel.
void preview(EquipPanel* p, int32_t slot, int32_t item) { p->screen->previewStats(p->screen, slot, item); }

void chooseEquipSlot(EquipPanel* p) {
    Task* t = &p->task;
    const int32_t old = p->slot;
    if (STSTATUS_button(STSTATUS_padMoved(), FMENU_UP)) {
        if (p->slot > 0) p->slot--;
    } else if (STSTATUS_button(STSTATUS_padMoved(), FMENU_DOWN)) {
        if (p->slot < 5) p->slot++;
    }
    // A move takes precedence over a confirm in the same update. At either end the slot stays the
    // same, so there is no sound and a confirm still counts.
    if (p->slot != old) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        showCursor(cursorAt(p, EQUIP_CURSOR), SLOT_CURSOR_X, SLOTS_Y + ROW_STEP * p->slot, 1);
    } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        // Built before the list opens, because the allowed items depend on the slot just chosen.
        buildList(p);
        t->setSubstate(t, 10);
    }
    // Cancel wins over a confirm on the same frame.
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 50);
    }
}

void enterEquipList(EquipPanel* p) {
    showEquipList(p, 1);
    showCursor(cursorAt(p, EQUIP_LIST_CURSOR), LIST_CURSOR_X + 3, LIST_Y, 1);
    preview(p, p->slot, 0);
    // A list that fits on one page gets no scroll bar.
    if (p->count <= PAGE) return;
    ScrollBar* bar = menuCreateScrollBar(&STSTATUS_kit);
    p->task.children[EQUIP_SCROLL_BAR] = bar ? &bar->task : nullptr;
    if (!bar) return;
    bar->setX(bar, 293, 12);
    bar->setRange(bar, 78, 179);
    bar->setCount(bar, PAGE, p->count);
    bar->setPos(bar, 0);
}

// Moves through the list, then either refreshes the display for a move or handles confirm and
// cancel. The cursor is a row within the page and the scroll is the first entry shown, so their
// sum is the entry; the limits below keep it under the count.
void chooseEquipItem(EquipPanel* p) {
    Task* t = &p->task;
    const int32_t oldCursor = p->cursor, oldScroll = p->scroll;
    const uint16_t held = PAD.getHeld(0);
    if (p->count > PAGE) {
        // Each page button is ignored while the other is held, so pressing both does nothing.
        if (!STSTATUS_button(held, FMENU_PAGE_FORWARD) && STSTATUS_button(STSTATUS_padMoved(), FMENU_PAGE_BACK)) {
            p->scroll = p->scroll - PAGE < 0 ? 0 : p->scroll - PAGE;
        } else if (!STSTATUS_button(held, FMENU_PAGE_BACK) && STSTATUS_button(STSTATUS_padMoved(), FMENU_PAGE_FORWARD)) {
            // Stops where the last page is full. With PAGE + 5 entries and a scroll of 4, the step
            // ends at 5. The cursor keeps its row.
            p->scroll = p->scroll + PAGE > p->count - PAGE ? p->count - PAGE : p->scroll + PAGE;
        }
    }
    if (STSTATUS_button(STSTATUS_padMoved(), FMENU_UP)) {
        // The cursor first climbs within the page; only at the top row does the list scroll
        // instead.
        if (--p->cursor < 0) {
            p->cursor = 0;
            if (p->scroll > 0) p->scroll--;
        }
    } else if (STSTATUS_button(STSTATUS_padMoved(), FMENU_DOWN)) {
        // With at least a full page the cursor may go down to the last row, and then the list
        // scrolls. A shorter list stops the cursor at its last entry.
        if (p->count > PAGE - 1) {
            if (++p->cursor > PAGE - 1) {
                p->cursor = PAGE - 1;
                if (p->scroll < p->count - PAGE) p->scroll++;
            }
        } else if (p->cursor < p->count - 1) {
            p->cursor++;
        }
    }
    if (p->cursor != oldCursor) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        showCursor(cursorAt(p, EQUIP_LIST_CURSOR), LIST_CURSOR_X, LIST_Y + ROW_STEP * p->cursor, 1);
    }
    if (p->scroll != oldScroll) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        showEquipList(p, 1);
        if (ScrollBar* bar = (ScrollBar*)win(p, EQUIP_SCROLL_BAR)) bar->setPos(bar, p->scroll);
    }
    const int32_t item = p->items[p->cursor + p->scroll];
    // A move ends the update here, so a confirm pressed together with it is not applied to an item
    // the player has only just reached.
    if (p->cursor != oldCursor || p->scroll != oldScroll) {
        if (canEquip(p, item))
            preview(p, p->slot, item);
        else
            preview(p, -1, 0);
        showEquipItem(p, item);
        return;
    }
    if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CONFIRM)) {
        // A greyed row cannot be worn: the press does nothing.
        if (!canEquip(p, item)) return;
        STSTATUS_data.funcs.equip(p->partner, p->slot, item);
        t->setSubstate(t, 20);
        // The slot's icon is read live from the partner's equipment, and its box stays open while
        // the list folds. Clearing this keeps the new item's icon from appearing next to the old
        // name.
        p->showSlot = 0;
        preview(p, p->slot, item);
        endScrollBar(p);
        SOUND.playSound(MENU_SOUND_ANSWER);
    } else if (STSTATUS_button(STSTATUS_padPressed(), FMENU_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        preview(p, -1, 0);
        t->setSubstate(t, 20);
        p->showSlot = 0;
        endScrollBar(p);
    }
}

// Substates 1 to 3 open the slot view, 10 to 15 swap it for the list, 20 to 22 close the list, and
// 50 to 52 close the panel. Panel 0 is the title, 1 the slots, 2 the list with its help box, 3 the
// chosen slot's item.
void runEquipPanel(EquipPanel* p) {
    Task* t = &p->task;
    PanelAnim* pn = p->panels;
    switch (t->substate) {
        case 1:
            if (!updateFade(&pn[0])) return;
            STSTATUS_setText(win(p, EQUIP_TITLE), menuText(), 63);
            startFade(&pn[1], 1);
            t->setSubstate(t, 2);
            return;
        case 2:
            if (!updateFade(&pn[1])) return;
            showEquipment(p, 1);
            if (Cursor* c = cursorAt(p, EQUIP_CURSOR)) c->setVisible(c, 1);
            t->setSubstate(t, 3);
            return;
        case 3:
            chooseEquipSlot(p);
            return;
        case 10:
        case 50:
            startFade(&pn[1], 0);
            showEquipment(p, 0);
            hideCursor(cursorAt(p, EQUIP_CURSOR));
            // Only the way into the list starts it at the top; 50 is on its way out and has no use
            // for it.
            if (t->substate == 10) p->cursor = p->scroll = 0;
            // Both chains share these steps, and adding one keeps each in its own: 10 goes to 11,
            // 50 to 51.
            t->setSubstate(t, t->substate + 1);
            return;
        case 11:
        case 51:
            if (!updateFade(&pn[1])) return;
            STSTATUS_hide(win(p, EQUIP_TITLE));
            startFade(&pn[0], 0);
            t->setSubstate(t, t->substate + 1);
            return;
        case 12:
            if (!updateFade(&pn[0])) return;
            startFade(&pn[3], 1);
            t->setSubstate(t, 13);
            return;
        case 13:
            if (!updateFade(&pn[3])) return;
            p->showSlot = 1;
            showSlotItem(p, 1);
            startFade(&pn[2], 1);
            t->setSubstate(t, 14);
            return;
        case 14:
            if (!updateFade(&pn[2])) return;
            enterEquipList(p);
            t->setSubstate(t, 15);
            return;
        case 15:
            chooseEquipItem(p);
            return;
        case 20:
            startFade(&pn[2], 0);
            showEquipList(p, 0);
            hideCursor(cursorAt(p, EQUIP_LIST_CURSOR));
            t->setSubstate(t, 21);
            return;
        case 21:
            if (!updateFade(&pn[2])) return;
            startFade(&pn[3], 0);
            showSlotItem(p, 0);
            t->setSubstate(t, 22);
            return;
        case 22:
            // Substate 0 falls to the default case, which opens the title and the slots again with
            // the slot choice kept.
            if (updateFade(&pn[3])) t->setSubstate(t, 0);
            return;
        case 52:
            // The task ends only after the title has faded out, the last box still open on this
            // path.
            if (updateFade(&pn[0])) t->setState(t, TASK_DESTROY);
            return;
        default:
            // Entry point for substate 0, on the first run as well as on the return from the list.
            startFade(&pn[0], 1);
            t->setSubstate(t, 1);
            return;
    }
}

bool box(int32_t level, int32_t px, int32_t py) { return STSTATUS_scaleBox(&gDrawer, level, px, py, false); }

// Draws from the system sheet at full size and then puts back the menu sheet's texture position,
// which the callers' next draws rely on. The scale must be set because box() works on the same
// drawer.
void icon(const uint8_t* systemSheet, int32_t item, int32_t x, int32_t y) {
    gDrawer.setScale(4096, 4096, 4096);
    gDrawer.setTexture(320, 0);
    gDrawer.draw(systemSheet, ITEM_FUNCS.getCategory(item), x, y);
    gDrawer.setTexture(640, 256);
}

void drawEquipPanel(EquipPanel* p) {
    // Remembered so that whichever drawer was bound before can be bound again at the end.
    SpriteDrawer* bound = SPRITE_DRAWER;
    initSpriteDrawer(&gDrawer);
    const uint8_t* menuSheet = STSTATUS_sheet(FMENU_SHEET_FILE);
    const uint8_t* systemSheet = STSTATUS_sheet(FMENU_SYSTEM_SHEET_FILE);
    const PanelAnim* pn = p->panels;
    // The title sits over the status screen's own title box.
    gDrawer.setLayerId(p->layer, p->screen->screen.depth);
    gDrawer.setTexture(320, 0);
    if (box(pn[0].level, 320, 25)) gDrawer.draw(systemSheet, 24, 34, 13);
    gDrawer.setLayerId(p->layer, p->depth);
    gDrawer.setTexture(640, 256);
    const int16_t* equip = equipOf(p);
    if (pn[1].level > 0) {
        // Icons do not scale with the box, so they wait until it is fully open.
        if (pn[1].level >= PANEL_LEVEL_MAX)
            for (int32_t i = 0; i < 6; i++)
                if (equip[i] > 0) icon(systemSheet, equip[i], 178, SLOTS_Y + ROW_STEP * i);
        if (box(pn[1].level, 320, 88)) gDrawer.draw(menuSheet, 42, 157, 40);
    }
    if (pn[2].level > 0) {
        if (pn[2].level >= PANEL_LEVEL_MAX) {
            for (int32_t i = 0; i < EQUIP_LIST_ROWS; i++) {
                const int32_t e = p->scroll + i;
                if (e >= p->count) break;
                const int32_t item = p->items[e];
                // The remove entry, -1, gets a row graphic but no icon; another id of 0 or less
                // gets neither.
                if (item != -1 && item <= 0) continue;
                gDrawer.setScale(4096, 4096, 4096);
                gDrawer.draw(menuSheet, 49, 145, LIST_Y + ROW_STEP * i);
                if (item > 0) icon(systemSheet, item, 145, LIST_Y + ROW_STEP * i);
            }
            if (p->count > PAGE) {
                // The arrows exist only for lists longer than a page, and each shows only while
                // there are entries left on its side.
                STSTATUS_stepTimed(&p->arrowShown, &p->arrowTime, ARROW_TIME + 1, 1);
                if (p->arrowShown) {
                    if (p->scroll > 0) gDrawer.draw(menuSheet, 50, 294, 69);
                    if (p->scroll < p->count - PAGE) gDrawer.draw(menuSheet, 51, 294, 179);
                }
            }
        }
        // The list box and the help box at the bottom share one fade but scale about opposite
        // sides, x 320 and x 0.
        if (box(pn[2].level, 320, 137)) gDrawer.draw(menuSheet, 43, 119, 57);
        if (box(pn[2].level, 0, 211)) gDrawer.draw(menuSheet, 32, 0, 194);
    }
    if (pn[3].level > 0) {
        if (pn[3].level >= PANEL_LEVEL_MAX && p->showSlot && equip[p->slot] > 0)
            icon(systemSheet, equip[p->slot], 178, 35);
        if (box(pn[3].level, 320, 32)) gDrawer.draw(menuSheet, 44, 160, 17);
    }
    if (bound && bound != &gDrawer) bound->bind(bound);
}

// Fills the child slots by the indices the rest of the panel looks them up with. A window or
// cursor that could not be created leaves a null slot.
void createEquipWindows(EquipPanel* p, Task** children) {
    const int16_t layer = (int16_t)p->layer;
    auto make = [&](int32_t slot, int16_t x, int16_t y) {
        TextWindow* w = pcFitWin_fmenu_equip(layer, 1, x, y);
        children[slot] = w ? &w->task : nullptr;
    };
    auto cursor = [&](int32_t slot, int16_t x, int16_t y) {
        Cursor* c = createCursor(layer, p->depth - 1, x, y);
        // Cursors start hidden; substate 2 shows the slot cursor and enterEquipList the list
        // cursor.
        if (c) c->setVisible(c, 0);
        children[slot] = c ? &c->task : nullptr;
    };
    make(EQUIP_TITLE, 152, 19);
    cursor(EQUIP_CURSOR, SLOT_CURSOR_X, SLOTS_Y);
    for (int16_t i = 0; i < 6; i++) make(EQUIP_SLOTS + i, 192, (int16_t)(SLOTS_Y + ROW_STEP * i));
    make(EQUIP_LIST_TITLE, 127, 59);
    cursor(EQUIP_LIST_CURSOR, LIST_CURSOR_X, LIST_Y);
    for (int16_t i = 0; i < EQUIP_LIST_ROWS; i++) {
        const int16_t y = (int16_t)(LIST_Y + ROW_STEP * i);
        make(EQUIP_ROWS + 3 * i, 160, y);
        make(EQUIP_ROWS + 3 * i + 1, 269, y);
        make(EQUIP_ROWS + 3 * i + 2, 288, y);
    }
    make(EQUIP_HELP, 20, 198);
    make(EQUIP_KIND, 20, 213);
    make(EQUIP_SLOT_TITLE, 167, 19);
    make(EQUIP_SLOT_ITEM, 192, 35);
}

void updateEquipPanel(Task* task, Task** children) {
    EquipPanel* p = (EquipPanel*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            p->scroll = 0;
            createEquipWindows(p, children);
            // Set before substate 0 first runs on a later update, so each fade already has its
            // duration when it starts.
            for (PanelAnim& f : p->panels) f.duration = 10;
            return;
        case TASK_RUNNING:
            runEquipPanel(p);
            drawEquipPanel(p);
            return;
        default:
            return;
    }
}

}  // namespace

// Creates the panel for the party member the screen shows. The partner is looked up once here, so
// a later change of the screen's member does not reach an open panel.
EquipPanel* STSTATUS_createEquipPanel(StatsScreen* screen) {
    EquipPanel* p =
        (EquipPanel*)createTask(updateEquipPanel, (int32_t)sizeof(EquipPanel), EQUIP_CHILDREN * (int32_t)sizeof(Task*));
    if (!p) return nullptr;
    // The first tick creates the windows with this layer and depth, so these fields must be filled
    // before it runs.
    p->screen = screen;
    p->layer = MENU_LAYER;
    p->depth = 4;
    p->partner = GAME.funcs.getPartyMember(screen->member);
    return p;
}
