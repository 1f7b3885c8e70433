// The buying dialog: the shop's stock six cards a page in the icon grid, a
// panel with the card under the cursor, and one copy bought at a time after
// a yes-or-no question; refused when the money is short or nine copies are
// held.
#include "cardgame/card_panel.h"
#include "cardgame/card_shop.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "pc/ext_tables.h"

namespace {

// Indexes into b->fades: the card panel, the box for the question or refusal, and the yes-or-no
// box.
enum { BUY_FADE_CARD, BUY_FADE_MESSAGE, BUY_FADE_ANSWER };
// Text numbers for the two refusals, carried in the task's step from chooseCard to substate 11.
enum { TEXT_NO_MONEY = 19, TEXT_FULL = 20 };

// The child slots hold pointers to each object's embedded task, so these casts need that task to
// be the first member.
Cursor* cursorOf(Task** w) { return (Cursor*)w[CRDSHP_BUY_CURSOR]; }
CardPackGrid* gridOf(Task** w) { return (CardPackGrid*)w[CRDSHP_BUY_GRID]; }

// The stock entry at `at`, 0 past the list.
int32_t entryAt(const CardShopBuy* b, int32_t at) {
    // 0 doubles as "empty place"; the grid, the cursor and the card panel all get their cards
    // through this test.
    return at >= 0 && at < b->count && b->stock && b->stock->cards ? b->stock->cards[at] : 0;
}
// With six cards a page, page 2 and column 3 give entry 15.
int32_t cardUnderCursor(const CardShopBuy* b) { return entryAt(b, CRDSHP_PAGE * b->page + b->column); }

// Builds the text windows and the answer cursor, all hidden. A slot already filled is passed over,
// and a window that cannot be created leaves its slot empty.
void createWindows(CardShopBuy* b, Task** w) {
    struct Place {
        int32_t slot, style, x, y;
    };
    const Place places[] = {
        {CRDSHP_BUY_NAME, 1, 136, 128},     {CRDSHP_BUY_POINTS_LABEL, 1, 277, 128}, {CRDSHP_BUY_POINTS, 1, 294, 128},
        {CRDSHP_BUY_COUNT_LABEL, 1, 277, 166}, {CRDSHP_BUY_COUNT, 1, 300, 166},     {CRDSHP_BUY_TEXT, 1, 80, 151},
        {CRDSHP_BUY_AP_LABEL, 1, 206, 151}, {CRDSHP_BUY_AP, 1, 240, 151},           {CRDSHP_BUY_HP_LABEL, 1, 206, 164},
        {CRDSHP_BUY_HP, 1, 240, 164},       {CRDSHP_BUY_PRICE, 3, 279, 199},        {CRDSHP_BUY_PRICE_LABEL, 3, 282, 199},
        {CRDSHP_BUY_PREV, 1, 18, 103},      {CRDSHP_BUY_NEXT, 1, 289, 103},         {CRDSHP_BUY_MESSAGE, 1, 154, 57},
        {CRDSHP_BUY_YES, 1, 197, 86},       {CRDSHP_BUY_NO, 1, 197, 102},
    };
    for (const Place& p : places) {
        if (w[p.slot]) continue;
        TextWindow* t = createTextWindow((int16_t)b->layer, (int16_t)p.style, (int16_t)p.x, (int16_t)p.y);
        if (!t) continue;
        if (p.slot == CRDSHP_BUY_PREV || p.slot == CRDSHP_BUY_NEXT) t->setDepth(t, 6);
        t->setVisible(t, 0);
        w[p.slot] = &t->task;
    }
    if (!w[CRDSHP_BUY_CURSOR])
        if (Cursor* c = createCursor((int16_t)b->layer, 3, 184, 86)) {
            c->setVisible(c, 0);
            w[CRDSHP_BUY_CURSOR] = &c->task;
        }
}

// Places the cursor by the choice: 0 is yes at y 86, 1 is no at y 102.
void answerCursor(CardShopBuy* b, Task** w, int32_t visible) {
    if (Cursor* c = cursorOf(w)) {
        c->setPos(c, 184, 86 + 16 * b->choice);
        c->setVisible(c, visible);
    }
}

// Each label is hidden at its end of the list; a stock of one page leaves both untouched.
void showPageLabels(CardShopBuy* b, Task** w) {
    if (b->pages <= 1) return;
    if (b->page > 0)
        cardWinSay(w, CRDSHP_BUY_PREV, CRDSHP_TEXT_BASE, 10);
    else
        cardWinHide(w, CRDSHP_BUY_PREV);
    if (b->page < b->pages - 1)
        cardWinSay(w, CRDSHP_BUY_NEXT, CRDSHP_TEXT_BASE, 11);
    else
        cardWinHide(w, CRDSHP_BUY_NEXT);
}

// Expects b->page to hold the new page already. The cursor stays hidden until substate 1 shows it
// again, and STCRDSHP_updateBuy holds runBuy back while the grid is busy.
void turnPage(CardShopBuy* b, Task** w) {
    Task* t = &b->task;
    SOUND.playSound(MENU_SOUND_MOVE);
    b->cursorShown = 0;
    b->column = 0;
    // Places past the end of the stock become 0, so a short last page keeps no card of the page
    // before.
    for (int32_t i = 0; i < CRDSHP_PAGE; i++) b->cards[i] = entryAt(b, CRDSHP_PAGE * b->page + i);
    if (CardPackGrid* g = gridOf(w)) g->setCards(g, b->cards);
    showPageLabels(b, w);
    t->setSubstate(t, 1);
}

// One frame of choosing: first the column, then the page, then confirm or cancel. Left wins over
// Right when both are pressed.
void chooseCard(CardShopBuy* b, Task** w) {
    Task* t = &b->task;
    uint16_t pressed = PAD.getPressed(0), held = PAD.getHeld(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t column = b->column;
    if (moved & CRDSHP_LEFT) {
        if (b->column > 0) b->column--;
    } else if (moved & CRDSHP_RIGHT) {
        if (b->column < CRDSHP_PAGE - 1) b->column++;
    }
    if (b->column != column) {
        // The move is made first and then tested, since cardUnderCursor reads the column; an empty
        // place takes it back without a sound.
        if (cardUnderCursor(b)) {
            SOUND.playSound(MENU_SOUND_MOVE);
            STCRDSHP_showBuyCard(b, w, 1);
        } else {
            b->column = column;  // never onto an empty place
        }
    }
    int32_t page = b->page;
    // Each shoulder button is ignored while the other is held, so pressing both turns no page.
    if ((pressed & CRDSHP_L1) && !(held & CRDSHP_R1)) {
        if (b->page > 0) b->page--;
    } else if ((pressed & CRDSHP_R1) && !(held & CRDSHP_L1)) {
        if (b->page < b->pages - 1) b->page++;
    }
    if (b->page != page) {
        turnPage(b, w);
        // Leaves before confirm is read, so a press in the same frame cannot choose a card from
        // the page just turned to.
        return;
    }
    if (pressed & CRDSHP_CONFIRM) {
        b->chosen = cardUnderCursor(b);
        // Kept in b->price so that the money test, the question and the payment all use one
        // figure.
        b->price = STCRDSHP_funcs.getPrice(b->chosen);
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // Money is tested before the number of copies, so a player short of money who also holds
        // the most copies is told about the money.
        if (GAME.money < b->price) {
            t->setSubstate(t, 10);
            t->step = TEXT_NO_MONEY;
        } else if (*pcCardCountRef(b->chosen) == CRDSHP_MAX_COPIES) {
            t->setSubstate(t, 10);
            t->step = TEXT_FULL;
        } else {
            t->setSubstate(t, 5);
        }
    } else if (pressed & CRDSHP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 50);
    }
}

// Handles the question: yes buys one copy, and no or cancel buys nothing. Every way out goes to
// substate 8, which closes the boxes.
void answer(CardShopBuy* b, Task** w) {
    Task* t = &b->task;
    uint16_t pressed = PAD.getPressed(0);
    int32_t choice = b->choice;
    if (pressed & CRDSHP_UP)
        b->choice = 0;
    else if (pressed & CRDSHP_DOWN)
        b->choice = 1;
    if (b->choice != choice) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        answerCursor(b, w, 1);
    }
    if (pressed & CRDSHP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        // Money and copies are not tested again here; chooseCard did that before the question
        // could open.
        if (b->choice == 0) {
            GAME.funcs.addCards(b->chosen, 1);
            GAME.money -= b->price;
            // Comes after the payment, so that the shop works from the new amount.
            b->shop->showMoney(b->shop);
        }
        t->setSubstate(t, 8);
    } else if (pressed & CRDSHP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 8);
    }
}

// Steps the dialog by substate. The default starts the panel fade and 1 waits for it, then
// choosing leads to a question (5 to 9), a refusal (10 to 13) or the close (50 and 51). Both the
// question and the refusal return to 1.
void runBuy(CardShopBuy* b, Task** w) {
    Task* t = &b->task;
    auto& f = STCRDSHP_funcs;
    PanelAnim* fades = b->fades;
    switch (t->substate) {
        default:
            f.startFade(&fades[BUY_FADE_CARD], 1);
            t->setSubstate(t, 1);
            return;
        case 1:
            if (!f.updateFade(&fades[BUY_FADE_CARD])) return;
            b->cursorShown = 1;
            // Every return to choosing passes through here, which is how the number of copies is
            // brought up to date after a purchase.
            STCRDSHP_showBuyCard(b, w, 1);
            if (b->pages > 1) {
                if (b->page < b->pages - 1)
                    cardWinSay(w, CRDSHP_BUY_NEXT, CRDSHP_TEXT_BASE, 11);
                else
                    cardWinHide(w, CRDSHP_BUY_NEXT);
            }
            t->setSubstate(t, CRDSHP_BUY_CHOOSING);
            return;
        case CRDSHP_BUY_CHOOSING: chooseCard(b, w); return;
        case 5:
            f.startFade(&fades[BUY_FADE_MESSAGE], 1);
            f.startFade(&fades[BUY_FADE_ANSWER], 1);
            t->nextSubstate(t);
            return;
        case 6:
            // The answer box starts to move once the message box has finished; the asking substate
            // carries its fade on while input is already read.
            if (!f.updateFade(&fades[BUY_FADE_MESSAGE])) return;
            f.updateFade(&fades[BUY_FADE_ANSWER]);
            if (TextWindow* m = cardWin(w, CRDSHP_BUY_MESSAGE)) {
                m->setString(m, getGameString(CRDSHP_TEXT_BASE, 12), -1);
                m->setNumber(m, 1, b->price);
                m->setVisible(m, 1);
            }
            cardWinSay(w, CRDSHP_BUY_YES, CRDSHP_TEXT_BASE, 13);
            cardWinSay(w, CRDSHP_BUY_NO, CRDSHP_TEXT_BASE, 14);
            answerCursor(b, w, 1);
            t->nextSubstate(t);
            return;
        case CRDSHP_BUY_ASKING:
            f.updateFade(&fades[BUY_FADE_ANSWER]);
            answer(b, w);
            return;
        case 8:
            cardWinHide(w, CRDSHP_BUY_MESSAGE);
            cardWinHide(w, CRDSHP_BUY_YES);
            cardWinHide(w, CRDSHP_BUY_NO);
            // The next question starts on yes again, whatever was answered last.
            b->choice = 0;
            answerCursor(b, w, 0);
            f.startFade(&fades[BUY_FADE_MESSAGE], 0);
            f.startFade(&fades[BUY_FADE_ANSWER], 0);
            t->nextSubstate(t);
            return;
        // 9 follows a question and 13 a refusal; the message box's fade decides when choosing
        // resumes.
        case 9:
        case 13:
            f.updateFade(&fades[BUY_FADE_ANSWER]);
            if (f.updateFade(&fades[BUY_FADE_MESSAGE])) t->setSubstate(t, 1);
            return;
        case 10:
            f.startFade(&fades[BUY_FADE_MESSAGE], 1);
            // A refusal has no yes or no. drawBuy tests this level, so zero keeps the answer box
            // off the screen.
            fades[BUY_FADE_ANSWER].level = 0;
            fades[BUY_FADE_ANSWER].active = 0;
            t->substate = 11;
            return;
        case 11:
            if (!f.updateFade(&fades[BUY_FADE_MESSAGE])) return;
            // Shows the refusal whose number chooseCard left in step.
            cardWinSay(w, CRDSHP_BUY_MESSAGE, CRDSHP_TEXT_BASE, t->step);
            t->substate = CRDSHP_BUY_REFUSED;
            return;
        case CRDSHP_BUY_REFUSED:
            if (!(PAD.getPressed(0) & (CRDSHP_CONFIRM | CRDSHP_CANCEL))) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            cardWinHide(w, CRDSHP_BUY_MESSAGE);
            f.startFade(&fades[BUY_FADE_MESSAGE], 0);
            t->setSubstate(t, 13);
            return;
        // Closing hides the labels and texts first, then fades the panel and finally hides the
        // grid.
        case 50:
            b->cursorShown = 0;
            cardWinHide(w, CRDSHP_BUY_PREV);
            cardWinHide(w, CRDSHP_BUY_NEXT);
            STCRDSHP_showBuyCard(b, w, 0);
            f.startFade(&fades[BUY_FADE_CARD], 0);
            t->nextSubstate(t);
            return;
        case 51:
            if (!f.updateFade(&fades[BUY_FADE_CARD])) return;
            if (CardPackGrid* g = gridOf(w)) g->hide(g);
            t->setState(t, 2);
            return;
    }
}

// Decides what to draw from the fade levels rather than the substate, so a box stays drawn while
// it fades out.
void drawBuy(CardShopBuy* b) {
    const uint8_t* sheet = cshopSheet();
    const PanelAnim* fades = b->fades;
    if (fades[BUY_FADE_CARD].level > 0) {
        int32_t card = cardUnderCursor(b);
        const CardImage* image = cshopCard(card);
        // getKind is given no card, so keep it after the cshopCard(card) call. It is asked only
        // when an image was found.
        int32_t kind = image ? cshopCards(b->depth)->getKind() : 0;
        SpriteDrawer* d = cshopDrawer(b->depth);
        cshopScale(d, fades[BUY_FADE_CARD], 320, 135);
        // Kinds 1 and 2 have fixed frames 18 and 19; other kinds add the card's colour to 19.
        if (image) d->draw(sheet, kind == 1 ? 18 : kind == 2 ? 19 : 19 + image->color, 259, 126);
        d->draw(sheet, 13, 252, 124);
        d->draw(sheet, 10, 130, 124);
        cshopScale(d, fades[BUY_FADE_CARD], 320, 175);
        d->draw(sheet, 16, 259, 164);
        d->draw(sheet, 13, 252, 162);
        cshopScale(d, fades[BUY_FADE_CARD], 320, 165);
        // The same test picks the texts in STCRDSHP_showBuyCard; change both together, or the
        // frame will not fit what is written in it.
        if (!image || kind != 0 || cardShowsText(card))
            d->draw(sheet, 11, 74, 146);
        else
            d->draw(sheet, 12, 199, 146);
        cshopScale(d, fades[BUY_FADE_CARD], 320, 200);
        d->draw(sheet, 41, 214, 191);
        // Puts the scale back to full so that the panel's fade does not squeeze what is drawn
        // after it.
        d->setScale(4096, 4096, 4096);
    }
    if (b->cursorShown) {
        SpriteDrawer* d = cshopDrawer(b->depth);
        // Steps through the six palette rows, one every four ticks or more.
        if (cardNow() - b->cursorTime > 3) {
            b->cursorTime = cardNow();
            b->cursorFrame = (b->cursorFrame + 1) % 6;
        }
        d->setClutRow(STCRDSHP_cursorRows[b->cursorFrame]);
        // Places are 42 apart: column 5 lands at 36 + 210 = 246.
        d->draw(sheet, 7, 36 + 42 * b->column, 68);
        d->setClutRow(0);
        if (b->pages > 1) {
            if (cardNow() - b->arrowsTime > 16) {
                b->arrowsTime = cardNow();
                b->arrowsShown = !b->arrowsShown;
            }
            // The arrows wait for the fully open panel, though their blink timer already runs.
            if (fades[BUY_FADE_CARD].level >= PANEL_LEVEL_MAX && b->arrowsShown) {
                if (b->page > 0) d->draw(sheet, 26, 14, 85);
                if (b->page < b->pages - 1) d->draw(sheet, 27, 289, 85);
            }
        }
    }
    if (fades[BUY_FADE_MESSAGE].level > 0) {
        SpriteDrawer* d = cshopDrawer(4);
        cshopScale(d, fades[BUY_FADE_MESSAGE], 320, 63);
        d->draw(sheet, 44, 123, 51);
        // Nested in the message box's test, so the answer box is not drawn without it.
        if (fades[BUY_FADE_ANSWER].level > 0) {
            cshopScale(d, fades[BUY_FADE_ANSWER], 320, 100);
            d->draw(sheet, 45, 175, 80);
        }
        d->setScale(4096, 4096, 4096);
    }
}

}  // namespace

// Allocates the task with its child slots and returns null on failure. The stock, grid and windows
// come with its first update.
CardShopBuy* STCRDSHP_createBuy(CardShop* shop, int32_t shopId) {
    CardShopBuy* b = (CardShopBuy*)createTask(STCRDSHP_updateBuy, (int32_t)sizeof(CardShopBuy),
                                              CRDSHP_BUY_CHILDREN * (int32_t)sizeof(Task*));
    if (!b) return nullptr;
    b->layer = MENU_LAYER;
    b->depth = 6;
    b->shop = shop;
    b->shopId = shopId;
    return b;
}

// The first call sets everything up, the running state handles input and drawing, and state 2
// waits for the grid to be gone before the task destroys itself.
void STCRDSHP_updateBuy(Task* task, Task** children) {
    CardShopBuy* b = (CardShopBuy*)task;
    switch (task->state) {
        case TASK_FIRST: {
            task->nextState(task);
            b->stock = STCRDSHP_funcs.getStock(b->shopId);
            b->count = b->stock->count;
            // Filled before the grid is created, because the grid is built from these cards.
            for (int32_t i = 0; i < CRDSHP_PAGE; i++) b->cards[i] = entryAt(b, i);
            // Rounds up: 13 cards make 3 pages, 12 make 2, and an empty stock makes 0.
            b->pages = b->count / CRDSHP_PAGE + (b->count % CRDSHP_PAGE != 0);
            if (CardPackGrid* g = STCRDSHP_createGrid(b->shop, b->cards)) children[CRDSHP_BUY_GRID] = &g->task;
            createWindows(b, children);
            for (PanelAnim& f : b->fades) f.duration = CRDSHP_PANEL_FRAMES;
            return;
        }
        case TASK_RUNNING: {
            // No input while the grid turns a page in or hides.
            Task* g = children[CRDSHP_BUY_GRID];
            if (!g || g->state == 1) runBuy(b, children);
            // Tested after runBuy, which may just have moved the task to state 2; that frame is
            // still drawn.
            if (task->state == TASK_RUNNING || task->state == 2) drawBuy(b);
            return;
        }
        case 2:
            if (!children[CRDSHP_BUY_GRID]) task->setState(task, TASK_DESTROY);
            return;
    }
}

// Fills the card panel's texts for the card under the cursor, or hides them when show is 0 or the
// place is empty.
void STCRDSHP_showBuyCard(CardShopBuy* b, Task** w, int32_t show) {
    int32_t card = cardUnderCursor(b);
    if (!show || card == 0) {
        // Hides by range, so the slot numbers from name to price must stay in one run.
        for (int32_t i = CRDSHP_BUY_NAME; i <= CRDSHP_BUY_PRICE; i++) cardWinHide(w, i);
        return;
    }
    cardWinSay(w, CRDSHP_BUY_NAME, CRDSHP_NAME_BASE, card);
    cardWinSay(w, CRDSHP_BUY_PRICE_LABEL, CRDSHP_TEXT_BASE, 3);
    cardWinNumber(w, CRDSHP_BUY_PRICE, STCRDSHP_funcs.getPrice(card));
    cardWinSay(w, CRDSHP_BUY_COUNT_LABEL, CRDSHP_TEXT_BASE, 8);
    cardWinNumber(w, CRDSHP_BUY_COUNT, *pcCardCountRef(card));
    const CardImage* image = cshopCard(card);
    // A card without an image counts as kind 1, which keeps it out of the branches below that read
    // image.
    int32_t kind = image ? cshopCards(b->depth)->getKind() : 1;
    if (kind != 0) {
        cardWinHide(w, CRDSHP_BUY_POINTS_LABEL);
        cardWinHide(w, CRDSHP_BUY_POINTS);
    } else {
        cardWinSay(w, CRDSHP_BUY_POINTS_LABEL, CRDSHP_TEXT_BASE, 8);
        cardWinNumber(w, CRDSHP_BUY_POINTS, image->points);
    }
    if (kind != 0 || cardShowsText(card)) {
        cardWinSay(w, CRDSHP_BUY_TEXT, CRDSHP_CARD_TEXT_BASE, card);
        // Another range: the AP and HP labels and numbers must keep neighbouring slots.
        for (int32_t i = CRDSHP_BUY_AP_LABEL; i <= CRDSHP_BUY_HP; i++) cardWinHide(w, i);
    } else {
        cardWinHide(w, CRDSHP_BUY_TEXT);
        cardWinSay(w, CRDSHP_BUY_AP_LABEL, CRDSHP_TEXT_BASE, 17);
        cardWinNumber(w, CRDSHP_BUY_AP, image->ap);
        cardWinSay(w, CRDSHP_BUY_HP_LABEL, CRDSHP_TEXT_BASE, 18);
        cardWinNumber(w, CRDSHP_BUY_HP, image->hp);
    }
}
