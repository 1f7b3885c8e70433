// The shop's two dialogs. Buying: pick an item of the stock, a quantity the
// money and the bag allow, confirm the total, pay, and put bought equipment
// on a member at once if the player wants. Selling: pick a kind, an item of
// the bag and a quantity, confirm the total and be paid.
//
// A step set with a substate carries over the plain "next substate" moves
// of these machines (task->substate + 1): it says where a stage goes on.
#include "menus/item_shop.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/items.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"

#include <initializer_list>

namespace {

// Shared by the quantity arrows and the member marker: each changes when more than this many units
// of the engine's clock have passed.
enum { BLINK_TICKS = 8 };

// Adds to the substate directly, which leaves the step in place. Stages that must remember where
// to go afterwards depend on that.
void next(Task* task) { task->substate++; }

// The step is written last, so that it is the value the new substate finds.
void goTo(Task* task, int32_t substate, int32_t step) {
    task->setSubstate(task, substate);
    task->step = step;
}

ShopItemList* listOf(Task* task, int32_t slot) { return (ShopItemList*)task->children[slot]; }
ShopInfo* infoOf(Task* task, int32_t slot) { return (ShopInfo*)task->children[slot]; }

// State 2 is a list at rest, open or closed, so it shows that the last start or close has
// finished.
bool listIn(const ShopItemList* list, int32_t state) { return list && list->task.state == state; }
// A sell list that is built but not opened: its count can be read, and it waits for substate 1.
bool listHeld(const ShopItemList* list) {
    return list && list->task.state == TASK_RUNNING && list->task.substate == LIST_HELD;
}
// The resting state in which the panel can take a page turn. A missing panel is not idle, so
// stages that wait on this stay where they are without one.
bool infoIdle(const ShopInfo* info) {
    return info && info->task.state == TASK_RUNNING && info->task.substate == INFO_IDLE;
}
bool infoHeld(const ShopInfo* info) {
    return info && info->task.state == TASK_RUNNING && info->task.substate == INFO_HELD;
}

// An unknown item costs 0 and sells for 0.
int32_t priceOf(int32_t item, int32_t selling) {
    const ItemInfo* info = ITEM_FUNCS.get(item);
    return info ? (selling ? info->sellPrice : info->price) : 0;
}

// The amount fills number 1 of the text, so the text is set first.
void setTotal(Task* window, int32_t amount) {
    shopSetText(window, SHOP_TEXT_BASE, 18);
    if (TextWindow* w = shopWindow(window)) w->setNumber(w, 1, amount);
}

// Takes three neighbouring slots: the label, the times sign and the number. The slot numbers of
// both dialogs have to keep that order.
void showQuantity(Task** w, int32_t first, int32_t quantity, int32_t label) {
    shopSetText(w[first], SHOP_TEXT_BASE, label);
    shopSetText(w[first + 1], SHOP_TEXT_BASE, 8);
    shopSetNumber(w[first + 2], quantity);
}

void hideWindows(Task** w, std::initializer_list<int32_t> slots) {
    for (int32_t slot : slots) shopHide(w[slot]);
}

void openPanel(PanelAnim* panel, int32_t opening) { STITSHOP_funcs.startFade(panel, opening); }

// The yes/no answer: 1 when it moved this frame.
int32_t moveChoice(int32_t* choice, Task* cursor) {
    uint16_t pressed = shopPressed();
    int32_t c = *choice;
    if (pressed & SHOP_UP) c = 0;
    if (pressed & SHOP_DOWN) c = 1;
    // Pressing towards the answer already chosen counts as no move, so the caller goes on to read
    // the buttons in that frame.
    if (c == *choice) return 0;
    *choice = c;
    SOUND.playSound(MENU_SOUND_CURSOR);
    // The rows match the answer windows: 73 for the first, 73 + 16 = 89 for the second.
    shopCursorMove(cursor, 184, 73 + 16 * c);
    return 1;
}

// The second answer's window must be the slot after yes. The choice starts at 0 each time, so the
// first answer is under the cursor.
void askYesNo(Task** w, int32_t yes, int32_t yesText, int32_t* choice, int32_t cursor) {
    shopSetText(w[yes], SHOP_TEXT_BASE, yesText);
    shopSetText(w[yes + 1], SHOP_TEXT_BASE, 20);
    *choice = 0;
    shopCursorMove(w[cursor], 184, 73);
    shopCursorShow(w[cursor], 1);
}

// The quantity steps: Up and Down by one, Left and Right by ten; a result
// below 10 from Left becomes 1. Returns the new quantity.
int32_t stepQuantity(int32_t quantity, int32_t max) {
    uint16_t moved = shopMoved();
    // Only the first direction found counts. At a limit the result equals the old quantity, which
    // callers take as no move.
    if (moved & SHOP_UP) return quantity + 1 > max ? max : quantity + 1;
    if (moved & SHOP_DOWN) return quantity - 1 < 1 ? 1 : quantity - 1;
    // From 20 this gives 10; from 19 it would give 9 and so gives 1. Right from 95 with a max of
    // 99 stops at 99.
    if (moved & SHOP_LEFT) return quantity - 10 < 10 ? 1 : quantity - 10;
    if (moved & SHOP_RIGHT) return quantity + 10 > max ? max : quantity + 10;
    return quantity;
}

// The order matters: shopDrawer sets up the shared drawer for this depth, then the panel's scale
// is put on it, then the frame is drawn. A closed panel draws nothing.
void drawBox(const PanelAnim* panel, int32_t depth, int32_t frame, int32_t x, int32_t y, int32_t pivotX, int32_t pivotY) {
    shopDrawer(depth, 0);
    if (shopPanelScale(panel, pivotX, pivotY, 0)) SPRITE_DRAWER->draw(shopSheet(), frame, x, y);
}

void drawQuantityBox(const PanelAnim* panel, int32_t depth, int32_t quantity, int32_t max, int32_t* blink,
                     int32_t* blinkTime) {
    if (panel->level <= 0) return;
    drawBox(panel, depth, 10, 154, 52, 320, 66);
    // The arrows show only on a fully open box at rest. blink and blinkTime belong to the dialog,
    // so the rhythm carries on between frames.
    if (panel->level >= PANEL_LEVEL_MAX && !panel->active) {
        int32_t now = GFX.funcs.getTime();
        if (now - *blinkTime > BLINK_TICKS) {
            *blink = !*blink;
            *blinkTime = now;
        }
        if (*blink) {
            SpriteDrawer* drawer = shopDrawer(depth, 0);
            // An arrow is left out when its direction is used up: the first at max, the second at
            // 1.
            if (quantity < max) drawer->draw(shopSheet(), 18, 290, 81);
            if (quantity > 1) drawer->draw(shopSheet(), 19, 290, 91);
        }
    }
    drawBox(panel, depth, 11, 246, 79, 320, 89);
}

void drawTotalBox(const PanelAnim* panel, int32_t depth) {
    drawBox(panel, depth, 21, 123, 38, 320, 50);
    drawBox(panel, depth, 12, 175, 67, 320, 87);
}

// ---- Buying ----

int32_t buyPrice(const ShopBuy* buy) { return priceOf(buy->item, 0); }

// A price of 0 (a patched row) counts as 1 wherever the money is divided.
int32_t perItem(int32_t price) { return price > 0 ? price : 1; }

// Counts members, not party places. Past the last member shopPartyPartner gives -1, which
// shopWearable turns down, so going through the full number of places is harmless.
int32_t anyoneWears(int32_t item) {
    for (int32_t m = 0; m < SHOP_PARTY_PLACES; m++)
        if (shopWearable(shopPartyPartner(m), item)) return 1;
    return 0;
}

// Puts the text in the window but hides it again at once; substate 46 makes it visible when the
// message box has finished opening.
void refuse(Task* task, Task** w, int32_t text) {
    shopSetText(w[BUY_WIN_TOTAL], SHOP_TEXT_BASE, text);
    shopHide(w[BUY_WIN_TOTAL]);
    task->setSubstate(task, 45);
}

void pickBuy(ShopBuy* buy, Task** w) {
    Task* task = &buy->task;
    ShopItemList* list = listOf(task, BUY_WIN_LIST);
    ShopInfo* info = infoOf(task, BUY_WIN_INFO);
    uint16_t pressed = shopPressed();
    if (pressed & SHOP_CONFIRM) {
        int32_t item = list ? list->getSelected(list) : 0;
        // An empty stock row has nothing to pick.
        if (item <= 0) return;
        SOUND.playSound(MENU_SOUND_ANSWER);
        // Stored before the tests, because buyPrice reads the price through buy->item. A full bag
        // is reported ahead of too little money.
        buy->item = item;
        if (shopBagCount(item) >= SHOP_BAG_MAX)
            refuse(task, w, 28);
        else if (GAME.money < buyPrice(buy))
            refuse(task, w, 27);
        else {
            list->showCursor(list, 0);
            task->setSubstate(task, 5);
        }
    } else if (pressed & SHOP_CANCEL) {
        // Both parts are told to close here; substate 50 then waits for the info panel to go.
        SOUND.playSound(MENU_SOUND_CANCEL);
        if (list) list->close(list);
        if (info) info->close(info);
        task->setSubstate(task, 50);
    } else if ((pressed & SHOP_TRIANGLE) && infoIdle(info)) {
        info->turnPage(info);
        if (list) list->freezeCursor(list, 1);
        task->setSubstate(task, 4);
    }
}

void chooseBuyQuantity(ShopBuy* buy, Task** w) {
    Task* task = &buy->task;
    ShopInfo* info = infoOf(task, BUY_WIN_INFO);
    int32_t quantity = stepQuantity(buy->quantity, buy->max);
    if (quantity != buy->quantity) {
        int32_t price = perItem(buyPrice(buy));
        // max, from substate 5, already keeps within the money; this repeats the limit at the
        // current price. With 250 in hand and a price of 100, 3 would become 2.
        if (GAME.money < quantity * price) quantity = GAME.money / price;
        buy->quantity = quantity;
        shopSetNumber(w[BUY_WIN_QUANTITY], quantity);
        if (info) info->showItem(info, buy->item, quantity);
        SOUND.playSound(MENU_SOUND_MOVE);
        return;
    }
    // Reached only in a frame without a change of quantity, so a confirm cannot coincide with a
    // step.
    uint16_t pressed = shopPressed();
    if (pressed & SHOP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // Both answers close the box through substates 9 and 10. There step 0 leads to the total
        // and step 1 back to the list.
        goTo(task, 9, 0);
    } else if (pressed & SHOP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        goTo(task, 9, 1);
        buy->quantity = 1;
        if (info) info->showItem(info, buy->item, 1);
    } else if ((pressed & SHOP_TRIANGLE) && infoIdle(info)) {
        info->turnPage(info);
        task->setSubstate(task, 12);
    }
}

void confirmBuy(ShopBuy* buy, Task** w) {
    Task* task = &buy->task;
    ShopInfo* info = infoOf(task, BUY_WIN_INFO);
    // A frame that moves the answer ignores the buttons, so the player confirms an answer already
    // on screen.
    if (moveChoice(&buy->choice, w[BUY_WIN_CURSOR])) return;
    uint16_t pressed = shopPressed();
    // Confirm is taken only with an info panel that has its item shown; otherwise the press does
    // nothing.
    if ((pressed & SHOP_CONFIRM) && info && info->shown) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        task->setSubstate(task, 20);
        // No and cancel both leave with nothing bought and no step set, so substate 21 goes back
        // to the list.
        if (buy->choice != 0) return;
        // Step 1 asks substate 21 to offer putting the item on. It is written after setSubstate so
        // that it is still there to be read.
        task->step = shopIsEquipment(buy->item) ? 1 : 0;
        int8_t* count = pcItemCountRef(buy->item);
        // Added up as int32_t and capped before it is stored, so the sum cannot wrap in the int8_t
        // counter.
        int32_t total = *count + buy->quantity;
        *count = (int8_t)(total > SHOP_BAG_MAX ? SHOP_BAG_MAX : total);
        info->showItem(info, buy->item, buy->quantity);
        // Uses the real price and not perItem: an item priced 0 costs nothing, and 3 at 120 cost
        // 360. The money window is redrawn afterwards because it holds its own copy of the number.
        GAME.money -= buy->quantity * buyPrice(buy);
        buy->shop->showMoney(buy->shop);
    } else if (pressed & SHOP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->setSubstate(task, 20);
    } else if ((pressed & SHOP_TRIANGLE) && infoIdle(info)) {
        info->turnPage(info);
        task->setSubstate(task, 18);
    }
}

// Members are counted over the filled party places, as in shopPartyPartner. buy->partner starts on
// a member who can wear the item and moves only to others who can, which is what lets confirm use
// the slot from compareEquip directly.
void chooseMember(ShopBuy* buy) {
    Task* task = &buy->task;
    ShopInfo* info = infoOf(task, BUY_WIN_INFO);
    int32_t last = info ? info->partyCount - 1 : 0;
    auto wears = [&](int32_t m) { return shopWearable(shopPartyPartner(m), buy->item); };
    uint16_t moved = shopMoved();
    int32_t p = buy->partner;
    if (moved & SHOP_LEFT) {
        // Passes over members who cannot wear the item: if 0 and 2 can and 1 cannot, Right from 0
        // goes to 2. With nobody further on, p ends at the edge, and the test below decides
        // whether to stay.
        do p--;
        while (p >= 0 && !wears(p));
        if (p < 0) p = 0;
    } else if (moved & SHOP_RIGHT) {
        do p++;
        while (p <= last && !wears(p));
        if (p > last) p = last < 0 ? 0 : last;
    }
    if (p != buy->partner) {
        // A step onto a member who cannot wear it goes back, silently.
        if (wears(p)) {
            buy->partner = p;
            SOUND.playSound(MENU_SOUND_MOVE);
        }
        return;
    }
    uint16_t pressed = shopPressed();
    if (pressed & SHOP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        int32_t partner = shopPartyPartner(buy->partner);
        // compareEquip gives the slot here. It is below 0 when the rules find none, a case
        // shopWearable has already ruled out for this member.
        STITSHOP_funcs.equip(partner, STITSHOP_funcs.compareEquip(partner, buy->item), buy->item, 1);
        if (info) info->refreshPartner(info, buy->partner);
        // A choice made goes on to the message at 36; cancel takes the next substate, 33, which
        // just closes the box.
        task->setSubstate(task, 36);
    } else if (pressed & SHOP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        next(task);
    }
}

// Substates 0 to 4 open and run the list, 5 to 12 the quantity, 15 to 21 the total and its answer,
// 25 to 29 the offer to wear the item, 30 to 35 the choice of member, 36 to 40 the message after
// it, 45 to 48 a refusal, and 50 the end. Most stages start a panel and wait for it in the next
// substate.
void runBuy(ShopBuy* buy, Task** w) {
    Task* task = &buy->task;
    ShopItemList* list = listOf(task, BUY_WIN_LIST);
    ShopInfo* info = infoOf(task, BUY_WIN_INFO);
    PanelAnim* panels = buy->panels;
    switch (task->substate) {
        case 0:
            if (!list) {
                list = STITSHOP_createItemList((ShopDialog*)buy, buy->shop->shop, 0);
                w[BUY_WIN_LIST] = list ? &list->task : nullptr;
            }
            next(task);
            return;
        case 1:
            // The info panel is made for the selected item, so the list has to be built and open
            // first.
            if (!listIn(list, 2)) return;
            if (!info) {
                info = STITSHOP_createInfo(0, list->getSelected(list));
                w[BUY_WIN_INFO] = info ? &info->task : nullptr;
            }
            next(task);
            return;
        case 2:
            // Also the way back from a finished or cancelled purchase: the cursor returns only
            // when the info panel is idle.
            if (!infoIdle(info)) return;
            list->showCursor(list, 1);
            next(task);
            return;
        case 3:
            pickBuy(buy, w);
            return;
        case 4:
            if (!infoIdle(info)) return;
            list->freezeCursor(list, 0);
            task->setSubstate(task, 3);
            return;
        case 5: {
            list->close(list);
            int32_t bag = shopBagCount(buy->item);
            // With 1000 in hand and a price of 300, max is 3; then the room left in the bag may
            // lower it. pickBuy has already turned away a full bag and a price above the money.
            buy->max = GAME.money / perItem(buyPrice(buy));
            if (buy->max + bag > SHOP_BAG_MAX) buy->max = SHOP_BAG_MAX - bag;
            next(task);
            return;
        }
        case 6:
            // close took the list out of state 2 at once, so finding it there again means it has
            // finished closing.
            if (!listIn(list, 2)) return;
            openPanel(&panels[0], 1);
            next(task);
            return;
        case 7:
            if (!shopPanelDone(&panels[0])) return;
            showQuantity(w, BUY_WIN_QUANTITY_LABEL, buy->quantity, 17);
            next(task);
            return;
        case 8:
            chooseBuyQuantity(buy, w);
            return;
        case 9:
            hideWindows(w, {BUY_WIN_QUANTITY_LABEL, BUY_WIN_TIMES, BUY_WIN_QUANTITY});
            openPanel(&panels[0], 0);
            next(task);
            return;
        case 10:
            if (!shopPanelDone(&panels[0])) return;
            // Step 1 reopens the list, step 0 goes on to the total. Later stages also come here
            // with step 1 to get back to the list; the quantity box is closed by then and the wait
            // passes.
            if (task->step == 1) {
                list->start(list);
                task->nextSubstate(task);
            } else {
                task->setSubstate(task, 15);
            }
            return;
        case 11:
            if (!listIn(list, 2)) return;
            list->showCursor(list, 1);
            task->setSubstate(task, 2);
            return;
        case 12:
            if (infoIdle(info)) task->setSubstate(task, 8);
            return;
        case 15:
            openPanel(&panels[1], 1);
            next(task);
            return;
        case 16:
            if (!shopPanelDone(&panels[1])) return;
            setTotal(w[BUY_WIN_TOTAL], buy->quantity * buyPrice(buy));
            askYesNo(w, BUY_WIN_YES, 19, &buy->choice, BUY_WIN_CURSOR);
            next(task);
            return;
        case 17:
            confirmBuy(buy, w);
            return;
        case 18:
            if (infoIdle(info)) task->setSubstate(task, 17);
            return;
        case 20:
            // Safe to reset for Yes as well as No: confirmBuy has already added the items and
            // taken the money. The step is kept for substate 21.
            buy->quantity = 1;
            if (info) info->showItem(info, buy->item, 1);
            hideWindows(w, {BUY_WIN_TOTAL, BUY_WIN_YES, BUY_WIN_NO});
            shopCursorShow(w[BUY_WIN_CURSOR], 0);
            openPanel(&panels[1], 0);
            next(task);
            return;
        case 21:
            if (!shopPanelDone(&panels[1])) return;
            // The offer is skipped when no member can wear the item, so the choice of member
            // always has someone to start from.
            if (task->step == 1 && anyoneWears(buy->item))
                task->setSubstate(task, 25);
            else
                goTo(task, 10, 1);
            return;
        case 25:
            // The panel turns to its partner page from its idle state only.
            if (info && !infoIdle(info)) return;
            // Moves the info panel on from its idle substate, which turns it to the partner page.
            if (info) info->task.nextSubstate(&info->task);
            openPanel(&panels[1], 1);
            // The same box is opened twice, once on this nearer layer. It stays behind as the
            // prompt for choosing a member when the question's own box closes.
            openPanel(&panels[2], 1);
            next(task);
            return;
        case 26:
            if (!shopPanelDone(&panels[2])) return;
            shopSetText(w[BUY_WIN_TOTAL], SHOP_TEXT_BASE, 21);
            shopSetText(w[BUY_WIN_YES], SHOP_TEXT_BASE, 22);
            shopSetText(w[BUY_WIN_NO], SHOP_TEXT_BASE, 23);
            buy->choice = 0;
            shopCursorMove(w[BUY_WIN_CURSOR], 184, 73);
            shopCursorShow(w[BUY_WIN_CURSOR], 1);
            next(task);
            return;
        case 27: {
            if (moveChoice(&buy->choice, w[BUY_WIN_CURSOR])) return;
            uint16_t pressed = shopPressed();
            if (pressed & SHOP_CONFIRM) {
                SOUND.playSound(MENU_SOUND_ANSWER);
                task->nextSubstate(task);
                // Yes is step 1, set after nextSubstate. No and cancel set nothing and count on a
                // step of 0.
                if (buy->choice == 0) task->step = 1;
            } else if (pressed & SHOP_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                task->nextSubstate(task);
            }
            return;
        }
        case 28:
            hideWindows(w, {BUY_WIN_TOTAL, BUY_WIN_YES, BUY_WIN_NO});
            shopCursorShow(w[BUY_WIN_CURSOR], 0);
            openPanel(&panels[1], 0);
            // After Yes the nearer box is kept open for the next prompt; after No both boxes
            // close.
            if (task->step == 0) openPanel(&panels[2], 0);
            next(task);
            return;
        case 29:
            if (!shopPanelDone(&panels[1])) return;
            if (task->step == 1) {
                task->setSubstate(task, 30);
                return;
            }
            // The panel goes back to its page once it holds the partner page.
            if (!infoHeld(info) && info) return;
            goTo(task, 10, 1);
            if (info) info->task.nextSubstate(&info->task);
            return;
        case 30:
            openPanel(&panels[2], 1);
            next(task);
            return;
        case 31:
            if (!shopPanelDone(&panels[2])) return;
            // Step 0 is the first visit and looks for the first member who can wear the item.
            // Coming back from substate 40 with step 1 keeps the member chosen before.
            if (task->step == 0) {
                buy->partner = 0;
                while (buy->partner < SHOP_PARTY_PLACES - 1 &&
                       !shopWearable(shopPartyPartner(buy->partner), buy->item))
                    buy->partner++;
            }
            buy->markerShown = 1;
            shopSetText(w[BUY_WIN_TOTAL], SHOP_TEXT_BASE, 16);
            next(task);
            return;
        case 32:
            chooseMember(buy);
            return;
        // The way out of choosing a member: close the prompt, wait until the info panel holds its
        // partner page, send that panel on and return to the list.
        case 33:
            openPanel(&panels[2], 0);
            shopHide(w[BUY_WIN_TOTAL]);
            next(task);
            return;
        case 34:
            if (shopPanelDone(&panels[2])) next(task);
            return;
        case 35:
            if (!infoHeld(info) && info) return;
            goTo(task, 10, 1);
            if (info) info->task.nextSubstate(&info->task);
            buy->markerShown = 0;
            return;
        // After an item is put on: the prompt closes, a message opens in the fourth panel and
        // waits for confirm.
        case 36:
            buy->markerShown = 0;
            openPanel(&panels[2], 0);
            shopHide(w[BUY_WIN_TOTAL]);
            next(task);
            return;
        case 37:
            if (!shopPanelDone(&panels[2])) return;
            openPanel(&panels[3], 1);
            next(task);
            return;
        case 38:
            if (!shopPanelDone(&panels[3])) return;
            shopSetText(w[BUY_WIN_TOTAL], SHOP_TEXT_BASE, 9);
            next(task);
            return;
        case 39:
            if (!(shopPressed() & SHOP_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            openPanel(&panels[3], 0);
            shopHide(w[BUY_WIN_TOTAL]);
            next(task);
            return;
        case 40:
            if (!shopPanelDone(&panels[3])) return;
            // While the bag still holds one of the item, another member may put it on; otherwise
            // this joins the way out at 35.
            if (shopBagCount(buy->item) > 0)
                goTo(task, 30, 1);
            else
                task->setSubstate(task, 35);
            return;
        case 45:
            openPanel(&panels[2], 1);
            // The cursor stays in view but still behind the refusal; substate 48 frees it and
            // returns to picking.
            if (list) list->freezeCursor(list, 1);
            next(task);
            return;
        case 46:
            if (!shopPanelDone(&panels[2])) return;
            // refuse has already set the text, so the window only has to be made visible.
            if (TextWindow* t = shopWindow(w[BUY_WIN_TOTAL])) t->setVisible(t, 1);
            next(task);
            return;
        case 47:
            if (!(shopPressed() & (SHOP_CONFIRM | SHOP_CANCEL))) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            shopHide(w[BUY_WIN_TOTAL]);
            openPanel(&panels[2], 0);
            next(task);
            return;
        case 48:
            if (!shopPanelDone(&panels[2])) return;
            if (list) list->freezeCursor(list, 0);
            task->setSubstate(task, 3);
            return;
        case 50:
            // The dialog destroys itself once the info panel's slot is empty; that in turn lets
            // the shop's root go on.
            if (infoIdle(info)) info->close(info);
            if (!info) task->setState(task, TASK_DESTROY);
            return;
    }
}

void drawBuy(ShopBuy* buy) {
    int32_t depth = buy->depth;
    drawQuantityBox(&buy->panels[0], depth, buy->quantity, buy->max, &buy->blink, &buy->blinkTime);
    drawTotalBox(&buy->panels[1], depth);
    drawBox(&buy->panels[2], depth - 2, 21, 123, 38, 320, 50);
    drawBox(&buy->panels[3], depth - 2, 21, 123, 38, 320, 50);
    if (buy->markerShown) {
        int32_t now = GFX.funcs.getTime();
        if (now - buy->markerTime > BLINK_TICKS) {
            buy->markerFrame = (buy->markerFrame + 1) % 8;
            buy->markerTime = now;
        }
        SpriteDrawer* drawer = shopDrawer(depth - 2, 0);
        drawer->setClutRow(buy->markerFrame);
        // One column of 99 pixels per member: member 2 has the marker at 16 + 198 = 214. Its
        // colour row steps through 0 to 7 and is put back to 0 because the drawer is shared.
        drawer->draw(shopSheet(), 15, 16 + 99 * buy->partner, 156);
        drawer->setClutRow(0);
    }
}

// ---- Selling ----

int32_t sellPrice(const ShopSell* sell) { return priceOf(sell->item, 1); }

// The kind runs from 0 to 3 without wrapping. A frame may both move and confirm, and the confirm
// then applies to the new kind.
void chooseKind(ShopSell* sell, Task** w) {
    Task* task = &sell->task;
    uint16_t moved = shopMoved();
    int32_t type = sell->type;
    if (moved & SHOP_UP) {
        if (type > 0) type--;
    } else if (moved & SHOP_DOWN) {
        if (type < 3) type++;
    }
    if (type != sell->type) {
        sell->type = type;
        SOUND.playSound(MENU_SOUND_CURSOR);
        shopCursorMove(w[SELL_WIN_CURSOR], 176, 47 + 14 * type);
    }
    uint16_t pressed = shopPressed();
    if (pressed & SHOP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        shopCursorShow(w[SELL_WIN_CURSOR], 0);
        // The list of an earlier kind is dropped, since a new one is made for the kind now chosen.
        if (ShopItemList* list = listOf(task, SELL_WIN_LIST)) list->task.setState(&list->task, TASK_DESTROY);
        next(task);
    } else if (pressed & SHOP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        task->setSubstate(task, 50);
    }
}

void chooseSellQuantity(ShopSell* sell, Task** w) {
    Task* task = &sell->task;
    ShopInfo* info = infoOf(task, SELL_WIN_INFO);
    int32_t quantity = stepQuantity(sell->quantity, sell->max);
    if (quantity != sell->quantity) {
        sell->quantity = quantity;
        shopSetNumber(w[SELL_WIN_QUANTITY], quantity);
        if (info) info->showItem(info, sell->item, quantity);
        SOUND.playSound(MENU_SOUND_MOVE);
    }
    // Unlike buying, a change of quantity does not end the frame, so a confirm pressed with it
    // takes the new quantity.
    uint16_t pressed = shopPressed();
    if (pressed & SHOP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // Set before next, which keeps it: substate 24 goes on to the total with step 0 and back
        // to the list with step 1.
        task->step = 0;
        next(task);
    } else if (pressed & SHOP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        sell->quantity = 1;
        if (info) info->showItem(info, sell->item, 1);
        task->step = 1;
        next(task);
    }
}

void confirmSell(ShopSell* sell, Task** w) {
    Task* task = &sell->task;
    if (moveChoice(&sell->choice, w[SELL_WIN_CURSOR])) return;
    uint16_t pressed = shopPressed();
    if (pressed & SHOP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        if (sell->choice == 0) {
            // Worked out in 64 bits so that the sum can pass the cap without overflowing: 1000
            // plus 3 at 50 gives 1150, and a sum above SHOP_MONEY_MAX is cut to it.
            int64_t money = (int64_t)GAME.money + (int64_t)sell->quantity * sellPrice(sell);
            GAME.money = (int32_t)(money > SHOP_MONEY_MAX ? (int64_t)SHOP_MONEY_MAX : money);
            int8_t* count = pcItemCountRef(sell->item);
            int32_t left = *count - sell->quantity;
            *count = (int8_t)(left < 0 ? 0 : left);
            sell->shop->showMoney(sell->shop);
        }
        // Lists the bag again so that substate 33 sees a current count and can tell whether the
        // kind is sold out.
        if (ShopItemList* list = listOf(task, SELL_WIN_LIST)) list->listBag(list);
        next(task);
    } else if (pressed & SHOP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        next(task);
    }
}

// Substates 0 to 4 choose a kind and build its list, 5 and 6 pick an item, 20 to 26 take the
// quantity, 30 to 34 the total and the sale, 39 to 41 go back to the kinds, 50 and 51 close the
// kinds box, 100 and 101 open the list, and 200 to 203 report an empty kind.
void runSell(ShopSell* sell, Task** w) {
    Task* task = &sell->task;
    ShopItemList* list = listOf(task, SELL_WIN_LIST);
    ShopInfo* info = infoOf(task, SELL_WIN_INFO);
    PanelAnim* panels = sell->panels;
    switch (task->substate) {
        case 0:
            openPanel(&panels[0], 1);
            next(task);
            return;
        case 1:
            if (!shopPanelDone(&panels[0])) return;
            for (int i = 0; i < 4; i++) shopSetText(w[SELL_WIN_TYPES + i], SHOP_TEXT_BASE, 29 + i);
            shopCursorMove(w[SELL_WIN_CURSOR], 176, 47 + 14 * sell->type);
            shopCursorShow(w[SELL_WIN_CURSOR], 1);
            next(task);
            return;
        case 2:
            chooseKind(sell, w);
            return;
        case 3:
            // Waits until the old list has left its slot before a new one is put there.
            if (list) {
                list->task.setState(&list->task, TASK_DESTROY);
                return;
            }
            list = STITSHOP_createItemList((ShopDialog*)sell, STITSHOP_sellLists[sell->type], 1);
            w[SELL_WIN_LIST] = list ? &list->task : nullptr;
            next(task);
            return;
        case 4:
            // The list is built but still closed here, so an empty kind can be reported with the
            // kinds box in place. Otherwise step 1 has substate 51 open the list once that box has
            // closed.
            if (!listHeld(list)) return;
            if (list->count < 1)
                task->setSubstate(task, 200);
            else
                goTo(task, 50, 1);
            return;
        case 5:
            if (!infoIdle(info)) return;
            list->showCursor(list, 1);
            next(task);
            return;
        case 6: {
            uint16_t pressed = shopPressed();
            if (pressed & SHOP_CONFIRM) {
                if (list->getSelected(list) <= 0) return;
                SOUND.playSound(MENU_SOUND_ANSWER);
                task->setSubstate(task, 20);
            } else if (pressed & SHOP_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                // The closed list stays in its slot; the next confirmed kind replaces it. Only the
                // info panel has to be gone before the kinds box opens again.
                list->close(list);
                if (info) info->close(info);
                task->setSubstate(task, 40);
            }
            return;
        }
        case 20:
            list->close(list);
            next(task);
            return;
        case 21:
            if (!listIn(list, 2)) return;
            openPanel(&panels[1], 1);
            next(task);
            return;
        case 22:
            if (!shopPanelDone(&panels[1])) return;
            showQuantity(w, SELL_WIN_QUANTITY_LABEL, sell->quantity, 33);
            // A closed list keeps its ids and selection, so the picked item can still be read. The
            // bag's count of it is the most that can be sold.
            sell->item = list->getSelected(list);
            sell->max = shopBagCount(sell->item);
            next(task);
            return;
        case 23:
            chooseSellQuantity(sell, w);
            return;
        case 24:
            openPanel(&panels[1], 0);
            hideWindows(w, {SELL_WIN_QUANTITY_LABEL, SELL_WIN_TIMES, SELL_WIN_QUANTITY});
            if (task->step == 0) {
                task->setSubstate(task, 30);
                return;
            }
            list->start(list);
            next(task);
            return;
        case 25:
        case 26:
            // A restarted sell list is built again and stops at LIST_HELD. That can happen while
            // the quantity box is still closing or after it, so both substates let it go on.
            if (listHeld(list)) list->task.substate = 1;
            if (task->substate == 25) {
                if (shopPanelDone(&panels[1])) next(task);
            } else if (listIn(list, 2)) {
                list->showCursor(list, 1);
                task->setSubstate(task, 6);
            }
            return;
        case 30:
            if (!shopPanelDone(&panels[1])) return;
            openPanel(&panels[2], 1);
            next(task);
            return;
        case 31:
            if (!shopPanelDone(&panels[2])) return;
            setTotal(w[SELL_WIN_TOTAL], sell->quantity * sellPrice(sell));
            askYesNo(w, SELL_WIN_YES, 34, &sell->choice, SELL_WIN_CURSOR);
            next(task);
            return;
        case 32:
            confirmSell(sell, w);
            return;
        case 33:
            openPanel(&panels[2], 0);
            hideWindows(w, {SELL_WIN_TOTAL, SELL_WIN_YES, SELL_WIN_NO});
            shopCursorShow(w[SELL_WIN_CURSOR], 0);
            // The list opens again while there is something left to show. If the kind is sold out,
            // list and info panel go and the player returns to the kinds.
            if (list->count > 0 || shopBagCount(sell->item) > 0) {
                list->start(list);
                next(task);
            } else {
                sell->quantity = 1;
                list->task.setState(&list->task, TASK_DESTROY);
                if (info) info->close(info);
                task->setSubstate(task, 39);
            }
            return;
        case 34:
            if (listHeld(list)) {
                list->task.substate = 1;
                // A sale removes at most one entry, so one step back is enough. Selling the last
                // of 15 entries, on page 1 at selection 14, leaves 14 entries and 1 page:
                // selection becomes 13 and page 0.
                if (list->count - 1 < list->selection) list->selection--;
                if (list->page > list->pages - 1) list->page--;
                sell->item = list->getSelected(list);
                sell->quantity = 1;
                if (info) info->showItem(info, sell->item, 1);
            }
            // The list is fixed up before it opens again.
            if (shopPanelDone(&panels[2]) && list->task.substate != 0 && !listHeld(list)) task->setSubstate(task, 26);
            return;
        case 39:
            if (shopPanelDone(&panels[2])) task->setSubstate(task, 40);
            return;
        case 40:
            if (!info) next(task);
            return;
        case 41:
            // sell->type is kept, so the kinds box reopens with the cursor on the last kind used.
            task->setSubstate(task, 0);
            return;
        case 50:
            shopCursorShow(w[SELL_WIN_CURSOR], 0);
            for (int i = 0; i < 4; i++) shopHide(w[SELL_WIN_TYPES + i]);
            openPanel(&panels[0], 0);
            next(task);
            return;
        case 51:
            if (!shopPanelDone(&panels[0])) return;
            // Step 1 comes from a kind with something to sell and goes on to its list. Cancel at
            // the kinds leaves step 0, which ends the dialog.
            if (task->step == 1)
                task->setSubstate(task, 100);
            else
                task->setState(task, TASK_DESTROY);
            return;
        case 100:
            // Releases the list from LIST_HELD so that it opens.
            list->task.substate = 1;
            next(task);
            return;
        case 101:
            if (!listIn(list, 2)) return;
            // The panel is made here because the open list can now name its first item. It is made
            // anew after each return to the kinds, where it was closed.
            if (!info) {
                info = STITSHOP_createInfo(1, list->getSelected(list));
                w[SELL_WIN_INFO] = info ? &info->task : nullptr;
            }
            task->setSubstate(task, 5);
            return;
        case 200:
            openPanel(&panels[4], 1);
            next(task);
            return;
        case 201:
            if (!shopPanelDone(&panels[4])) return;
            shopSetText(w[SELL_WIN_MESSAGE], SHOP_TEXT_BASE, 1);
            // Inserts the kind's name into the message, using the same entries, from 29 on, that
            // label the four kinds.
            if (TextWindow* m = shopWindow(w[SELL_WIN_MESSAGE]))
                m->setSubString(m, shopText(SHOP_TEXT_BASE), 29 + sell->type, 1);
            next(task);
            return;
        case 202:
            if (!(shopPressed() & (SHOP_CONFIRM | SHOP_CANCEL))) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            shopHide(w[SELL_WIN_MESSAGE]);
            openPanel(&panels[4], 0);
            next(task);
            return;
        case 203:
            if (!shopPanelDone(&panels[4])) return;
            // chooseKind hid the cursor on confirm, while the kinds box stayed open, so showing
            // the cursor is enough to choose again.
            shopCursorShow(w[SELL_WIN_CURSOR], 1);
            task->setSubstate(task, 2);
            return;
    }
}

void drawSell(ShopSell* sell) {
    int32_t depth = sell->depth;
    drawBox(&sell->panels[0], depth, 4, 169, 38, 320, 79);
    drawQuantityBox(&sell->panels[1], depth, sell->quantity, sell->max, &sell->blink, &sell->blinkTime);
    drawTotalBox(&sell->panels[2], depth);
    drawBox(&sell->panels[4], depth, 21, 123, 132, 320, 143);
}

// Windows start hidden, and a slot is filled only when its window was made.
void createWindow(Task** w, int32_t slot, int32_t x, int32_t y) {
    TextWindow* t = createTextWindow(MENU_LAYER, 1, (int16_t)x, (int16_t)y);
    if (!t) return;
    t->setVisible(t, 0);
    w[slot] = &t->task;
}

// Fills four neighbouring slots from quantityLabel (label, times sign, number, total) and two from
// yes. Both dialogs share this, so their slot numbers must keep the order. The answers at y 73 and
// 89 match the cursor rows in moveChoice.
void createTradeWindows(Task** w, int32_t quantityLabel, int32_t yes) {
    createWindow(w, quantityLabel, 185, 58);
    createWindow(w, quantityLabel + 1, 259, 84);
    createWindow(w, quantityLabel + 2, 286, 84);
    createWindow(w, quantityLabel + 3, 154, 44);
    createWindow(w, yes, 197, 73);
    createWindow(w, yes + 1, 197, 89);
}

}  // namespace

ShopBuy* STITSHOP_createBuy(ItemShop* shop) {
    ShopBuy* buy = (ShopBuy*)createTask(STITSHOP_updateBuy, (int32_t)sizeof(ShopBuy), BUY_WINDOWS * (int32_t)sizeof(Task*));
    if (!buy) return nullptr;
    buy->showItem = STITSHOP_showBuyItem;
    buy->layer = MENU_LAYER;
    buy->depth = 4;
    buy->shop = shop;
    return buy;
}

void STITSHOP_updateBuy(Task* task, Task** children) {
    ShopBuy* buy = (ShopBuy*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        createTradeWindows(children, BUY_WIN_QUANTITY_LABEL, BUY_WIN_YES);
        children[BUY_WIN_CURSOR] = shopCursor(3, 184, 73);
        for (PanelAnim& p : buy->panels) p.duration = 10;
        buy->quantity = 1;
        return;
    }
    // The first update only makes the windows. From then on panels advance first, then the stage
    // runs, then it is drawn, so each frame shows the state just reached.
    if (task->state != TASK_RUNNING) return;
    shopTickPanels(buy->panels, 4);
    runBuy(buy, children);
    drawBuy(buy);
}

// The list calls this through its dialog whenever the selected item changes. Without an info panel
// the call does nothing.
void STITSHOP_showBuyItem(ShopDialog* buy, int32_t item, int32_t quantity) {
    if (ShopInfo* info = infoOf(&buy->task, BUY_WIN_INFO)) info->showItem(info, item, quantity);
}

ShopSell* STITSHOP_createSell(ItemShop* shop) {
    ShopSell* sell =
        (ShopSell*)createTask(STITSHOP_updateSell, (int32_t)sizeof(ShopSell), SELL_WINDOWS * (int32_t)sizeof(Task*));
    if (!sell) return nullptr;
    sell->showItem = STITSHOP_showSellItem;
    sell->layer = MENU_LAYER;
    sell->depth = 4;
    sell->shop = shop;
    return sell;
}

void STITSHOP_updateSell(Task* task, Task** children) {
    ShopSell* sell = (ShopSell*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        // The starting place does not matter: substate 1 moves the cursor to the current kind
        // before showing it.
        children[SELL_WIN_CURSOR] = shopCursor(3, 0, 176);
        for (int i = 0; i < 4; i++) createWindow(children, SELL_WIN_TYPES + i, 190, 47 + 14 * i);
        createTradeWindows(children, SELL_WIN_QUANTITY_LABEL, SELL_WIN_YES);
        createWindow(children, SELL_WIN_MESSAGE, 154, 138);
        for (PanelAnim& p : sell->panels) p.duration = 10;
        sell->quantity = 1;
        return;
    }
    if (task->state != TASK_RUNNING) return;
    shopTickPanels(sell->panels, 5);
    runSell(sell, children);
    drawSell(sell);
}

void STITSHOP_showSellItem(ShopDialog* sell, int32_t item, int32_t quantity) {
    if (ShopInfo* info = infoOf(&sell->task, SELL_WIN_INFO)) info->showItem(info, item, quantity);
}
