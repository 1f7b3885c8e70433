// The card shop's root: loads the files, opens the title and money panels
// and the three options, starts the chosen one (the buying dialog, the pack
// opening, or the deck editor with this shop to come back to), and leaves to
// the field on Cancel. Also the stock and price lookups.
#include "cardgame/card_shop.h"

#include "cardgame/card_panel.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "pc/text_fit.h"
#include "pc/card_ext.h"

namespace {

// Runs the shop as a task whose substate picks one step per update: the title panel opens, then
// the options, then the pad is read. Choosing a dialog closes only the options; once the dialog's
// child slot is empty the steps start again at 1, which writes the money anew. Cancel and the deck
// editor both end in the destroy state, which asks for the next mode. Stepping comes before
// drawing, and both use the same fade levels, so texts are shown after their panel has opened and
// hidden before it closes.
enum { FADE_TITLE, FADE_OPTIONS, FADE_MESSAGE };
enum { TITLE_NONE = 31, ADDED_CARD_FIRST = 317 };

Cursor* shopCursor(Task** w) { return (Cursor*)w[CRDSHP_WIN_CURSOR]; }

// Only empty slots are filled, so a second call would make nothing twice. A window that can't be
// made leaves its slot null, and the code that shows or hides windows passes over such slots.
void createWindows(CardShop* s, Task** w) {
    struct Place {
        int32_t slot, style, x, y;
    };
    const Place places[] = {
        {CRDSHP_WIN_TITLE, 1, 29, 22},          {CRDSHP_WIN_HELP, 1, 211, 204},        {CRDSHP_WIN_MONEY, 3, 279, 28},
        {CRDSHP_WIN_MONEY_LABEL, 3, 282, 28},   {CRDSHP_WIN_OPTIONS, 1, 167, 53},      {CRDSHP_WIN_OPTIONS + 1, 1, 167, 67},
        {CRDSHP_WIN_OPTIONS + 2, 1, 167, 81},   {CRDSHP_WIN_MESSAGE, 1, 154, 113},
    };
    for (const Place& p : places) {
        if (w[p.slot]) continue;
        TextWindow* t = pcFitWin_card_shop((int16_t)s->layer, (int16_t)p.style, (int16_t)p.x, (int16_t)p.y);
        if (!t) continue;
        t->setDepth(t, 5);
        // Windows start hidden because their panels are still closed; setting a text later also
        // makes them visible.
        t->setVisible(t, 0);
        w[p.slot] = &t->task;
    }
    if (TextWindow* t = cardWin(w, CRDSHP_WIN_MONEY)) t->setRightAlign(t, 1);
    if (!w[CRDSHP_WIN_CURSOR])
        if (Cursor* c = createCursor((int16_t)s->layer, 5, 154, 53)) {
            c->setVisible(c, 0);
            w[CRDSHP_WIN_CURSOR] = &c->task;
        }
}

// The options stand 14 apart from 53, the same rows as their windows: cursor 2 gives 53 + 28 = 81.
void cursorTo(CardShop* s, Task** w, int32_t visible) {
    if (Cursor* c = shopCursor(w)) {
        c->setPos(c, 154, 53 + 14 * s->cursor);
        c->setVisible(c, visible);
    }
}

// Marks the options as out of use while the no-pack message is up. The cursor stays in place but
// still and in palette 7, and must be released with 0 before choosing goes on.
void freezeCursor(Task** w, int32_t frozen) {
    if (Cursor* c = shopCursor(w)) {
        c->setStill(c, frozen);
        c->setPalette(c, frozen ? 7 : 0);
    }
}

int32_t holdsPack(CardShop* s) {
    int32_t n = ITEM_FUNCS.list(1, s->items);
    // The reported count is cut to the list's limit before the loop, so no entry past
    // ITEM_LIST_MAX is read.
    if (n > ITEM_LIST_MAX) n = ITEM_LIST_MAX;
    for (int32_t i = 0; i < n; i++)
        if (ITEM_FUNCS.getCategory(s->items[i]) == CRDSHP_PACK_CATEGORY) return 1;
    return 0;
}

void chooseOption(CardShop* s, Task** w) {
    Task* t = &s->task;
    // Repeats count for moving only, so a held direction runs along the options while Confirm and
    // Cancel need a fresh press.
    uint16_t pressed = PAD.getPressed(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t cursor = s->cursor;
    if (moved & CRDSHP_UP) {
        if (cursor > 0) cursor--;
    } else if (moved & CRDSHP_DOWN) {
        if (cursor < 2) cursor++;
    }
    if (cursor != s->cursor) {
        s->cursor = cursor;
        SOUND.playSound(MENU_SOUND_CURSOR);
        cursorTo(s, w, 1);
    }
    // This comes after the move, so a direction and Confirm pressed in the same update start the
    // option just moved to.
    if (pressed & CRDSHP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        t->substate = 10;
    } else if (pressed & CRDSHP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 50);
    }
}

// Step 1 marks that a choice was made, and substate 50 reads it to tell a dialog from leaving. The
// substate is therefore written straight into the field on the dialog paths. If a dialog can't be
// made its slot stays empty, and the options simply open again.
void startOption(CardShop* s, Task** w) {
    Task* t = &s->task;
    t->step = 1;
    if (s->cursor == 1) {
        // Without a pack there is nothing to open, so the options stay on screen and the message
        // steps from 20 to 23 run over them.
        if (!holdsPack(s)) {
            t->setSubstate(t, 20);
            return;
        }
        if (Task* open = STCRDSHP_createPackOpen(s)) w[CRDSHP_WIN_DIALOG] = open;
        t->substate = 50;
    } else if (s->cursor == 2) {
        s->toDeckEditor = 1;
        t->substate = 100;
    } else {
        if (CardShopBuy* buy = STCRDSHP_createBuy(s, s->shop)) w[CRDSHP_WIN_DIALOG] = &buy->task;
        t->substate = 50;
    }
}

// The fader goes into its own child slot because faded() watches it there to decide when the shop
// may end. Leaving covers at depth 6, the editor path at depth 0.
void startFader(Task** w, int32_t frames, int32_t depth) {
    ScreenFade* fade = menuCreateFader(&STCRDSHP_kit);
    if (!fade) return;
    w[CRDSHP_WIN_FADE] = &fade->task;
    fade->start(fade, 0, frames);
    fade->depth = depth;
}

// Without a fader (none could be made) the shop still leaves.
bool faded(Task** w) { return !w[CRDSHP_WIN_FADE] || w[CRDSHP_WIN_FADE]->state == TASK_LEAVING; }

void runShop(CardShop* s, Task** w) {
    Task* t = &s->task;
    auto& f = STCRDSHP_funcs;
    PanelAnim* fades = s->fades;
    switch (t->substate) {
        default:
            f.startFade(&fades[FADE_TITLE], 1);
            t->setSubstate(t, 1);
            return;
        case 1:
            // updateFade moves the panel on and holds this step until it reports the end. After a
            // dialog the title is already open, so the step passes on to the texts.
            if (!f.updateFade(&fades[FADE_TITLE])) return;
            cardWinSay(w, CRDSHP_WIN_TITLE, CRDSHP_TITLE_BASE, s->title);
            cardWinSay(w, CRDSHP_WIN_MONEY_LABEL, CRDSHP_TEXT_BASE, 3);
            // Written on every pass through this step, so money spent in the buying dialog shows
            // when the options come back.
            s->showMoney(s);
            f.startFade(&fades[FADE_OPTIONS], 1);
            t->nextSubstate(t);
            return;
        case 2:
            if (!f.updateFade(&fades[FADE_OPTIONS])) return;
            // The three options take text entries 5, 6 and 7, in cursor order.
            for (int32_t i = 0; i < 3; i++) cardWinSay(w, CRDSHP_WIN_OPTIONS + i, CRDSHP_TEXT_BASE, 5 + i);
            cardWinSay(w, CRDSHP_WIN_HELP, CRDSHP_TEXT_BASE, 4);
            cursorTo(s, w, 1);
            t->nextSubstate(t);
            return;
        case CRDSHP_CHOOSING: chooseOption(s, w); return;
        case 10: startOption(s, w); return;
        case CRDSHP_DIALOG_OPEN:
            // The dialog is a child of the shop, so an empty slot is the sign that it has ended.
            // Going back to 1 rather than 0 leaves the title panel open.
            if (!w[CRDSHP_WIN_DIALOG]) t->setSubstate(t, 1);
            return;
        case 20:
            freezeCursor(w, 1);
            f.startFade(&fades[FADE_MESSAGE], 1);
            t->nextSubstate(t);
            return;
        case 21:
            if (!f.updateFade(&fades[FADE_MESSAGE])) return;
            cardWinSay(w, CRDSHP_WIN_MESSAGE, CRDSHP_TEXT_BASE, 21);
            t->nextSubstate(t);
            return;
        case CRDSHP_NO_PACK:
            // Only Confirm closes the message; Cancel is ignored here and does not leave the shop.
            if (!(PAD.getPressed(0) & CRDSHP_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            cardWinHide(w, CRDSHP_WIN_MESSAGE);
            f.startFade(&fades[FADE_MESSAGE], 0);
            t->nextSubstate(t);
            return;
        case 23:
            if (!f.updateFade(&fades[FADE_MESSAGE])) return;
            freezeCursor(w, 0);
            // The options were never hidden on this path, so choosing goes on without opening them
            // again.
            t->setSubstate(t, CRDSHP_CHOOSING);
            return;
        case 50:
            // Leaving starts its fade here, alongside the closing panels. For a dialog step is 1,
            // and the screen must stay visible.
            if (t->step == 0) startFader(w, CRDSHP_LEAVE_FRAMES, 6);
            for (int32_t i = 0; i < 3; i++) cardWinHide(w, CRDSHP_WIN_OPTIONS + i);
            cardWinHide(w, CRDSHP_WIN_HELP);
            cursorTo(s, w, 0);
            f.startFade(&fades[FADE_OPTIONS], 0);
            t->substate = 51;
            return;
        case 51:
            if (!f.updateFade(&fades[FADE_OPTIONS])) return;
            // A dialog takes over once the options are closed, with title and money left on
            // screen. Otherwise the title panel closes as well.
            if (t->step == 1) {
                t->substate = CRDSHP_DIALOG_OPEN;
                return;
            }
            cardWinHide(w, CRDSHP_WIN_TITLE);
            cardWinHide(w, CRDSHP_WIN_MONEY_LABEL);
            cardWinHide(w, CRDSHP_WIN_MONEY);
            f.startFade(&fades[FADE_TITLE], 0);
            t->substate = 52;
            return;
        case 52:
            // Skips 100, which would start a second fader; the one from substate 50 is already
            // running.
            if (f.updateFade(&fades[FADE_TITLE])) t->substate = 101;
            return;
        case 100:
            startFader(w, CRDSHP_EDITOR_FRAMES, 0);
            t->nextSubstate(t);
            return;
        case 101:
            if (faded(w)) t->setState(t, TASK_DESTROY);
            return;
    }
}

void drawShop(CardShop* s) {
    const uint8_t* sheet = cshopSheet();
    SpriteDrawer* d = cshopDrawer(7);
    // The flag flips on every draw, so the backdrop moves one step on every second draw. It moves
    // by the same amount both ways and starts again from 0 after passing CRDSHP_BACKDROP_WRAP.
    if (s->scrollWait && ++s->scroll > CRDSHP_BACKDROP_WRAP) s->scroll = 0;
    s->scrollWait = !s->scrollWait;
    d->draw(sheet, 8, s->scroll, s->scroll);
    d = cshopDrawer(6);
    struct Panel {
        int32_t fade, frame, x, y, px, py;
    };
    const Panel panels[] = {
        {FADE_TITLE, 40, 22, 20, 87, 27},        {FADE_TITLE, 41, 214, 21, 320, 29},
        {FADE_OPTIONS, 47, 146, 46, 320, 73},    {FADE_OPTIONS, 15, 198, 196, 320, 210},
        {FADE_MESSAGE, 44, 123, 107, 320, 119},
    };
    for (const Panel& p : panels) {
        // A closed panel is left out altogether. Panels on the same fade open together, each drawn
        // in towards its own pivot.
        if (s->fades[p.fade].level <= 0) continue;
        cshopScale(d, s->fades[p.fade], p.px, p.py);
        d->draw(sheet, p.frame, p.x, p.y);
    }
    // The drawer is shared by the shop's screens, so the panel scale must not stay on it for
    // whoever draws next.
    d->setScale(4096, 4096, 4096);
}

}  // namespace

// The table ends at mode 0. The search runs to that end, so of two rows for one mode the later one
// counts, and a mode without a row gets TITLE_NONE.
int32_t STCRDSHP_titleOf(int32_t mode) {
    int32_t title = TITLE_NONE;
    for (const CardShopTitle* r = STCRDSHP_titles; r->mode != 0; r++)
        if (r->mode == mode) title = r->title;
    return title;
}

Task* STCRDSHP_createShop() {
    CardShop* s = (CardShop*)createTask(STCRDSHP_updateShop, (int32_t)sizeof(CardShop),
                                        CRDSHP_SHOP_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->showMoney = STCRDSHP_showMoney;
    s->layer = MENU_LAYER;
    s->depth = 7;
    s->shop = GAME.funcs.getModeArg();
    s->title = STCRDSHP_titleOf(GAME.fieldMode);
    // 0x0400 is the mode asked for when the deck editor is chosen, so coming back from it puts the
    // cursor on that option again.
    s->cursor = GAME.funcs.getPrevMode() == 0x0400 ? 2 : 0;
    // The card pictures are only requested here and are not among the files that filesLoading
    // waits for.
    for (int32_t file : CARD_IMAGE_FILES) FILE_CACHE.request(file);
    FILE_CACHE.request(CRDSHP_NAME_BASE + LANGUAGE);
    FILE_CACHE.request(CRDSHP_CARD_TEXT_BASE + LANGUAGE);
    return &s->task;
}

void STCRDSHP_updateShop(Task* task, Task** children) {
    CardShop* s = (CardShop*)task;
    switch (task->state) {
        case TASK_FIRST:
            // Substate 0 asks for the files once. Later updates only poll, and the windows are
            // made after the texts have arrived, since the next state starts to fill them.
            if (task->substate == 0) {
                STCRDSHP_funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STCRDSHP_funcs.filesLoading()) {
                createWindows(s, children);
                for (PanelAnim& f : s->fades) f.duration = CRDSHP_PANEL_FRAMES;
                task->nextState(task);
            }
            return;
        case TASK_RUNNING:
            runShop(s, children);
            // runShop may just have moved the task to its destroy state, and then nothing more is
            // drawn.
            if (task->state == TASK_RUNNING) drawShop(s);
            return;
        case TASK_DESTROY:
            // The tree of a mode being left is torn down through this state
            // too; that must not replace the mode being asked for.
            if (GAME.funcs.isModeChangePending()) return;
            // The editor is given this mode's own argument, the same value the shop took as its
            // shop number.
            if (s->toDeckEditor)
                GAME.funcs.requestMode(0x0400, GAME.funcs.getModeArg());
            else
                GAME.funcs.requestMode(GAME.fieldMode, 0);
            return;
    }
}

// An unknown shop gets the first row. The count is worked out again on every call from a list that
// ends at 0: cards 5, 9, 0 give 2. The row belongs to the table, so callers share it and must not
// free it.
CardShopStock* STCRDSHP_getStock(int32_t shop) {
    CardShopStock* row = &STCRDSHP_stocks[0];
    for (CardShopStock* r = STCRDSHP_stocks; r->shop != -1; r++)
        if (r->shop == shop) {
            row = r;
            break;
        }
    // A patched list without its end, or a longer one, is read no further.
    row->count = 0;
    while (row->cards && row->count < CRDSHP_LIST_MAX && row->cards[row->count] != 0) row->count++;
    return row;
}

int16_t STCRDSHP_getPrice(int32_t card) {
    // Added cards have their prices elsewhere and never reach the table below.
    if (card >= ADDED_CARD_FIRST) return pcCardPrice(card);
    for (const CardPrice* r = STCRDSHP_prices; r->card != 0; r++)
        if (r->card == card) return r->price;
    // A card the table doesn't list costs 1, not 0.
    return 1;
}

// Looks the window up in the shop's own children, so it needs nothing but the shop and does
// nothing if the window was not made.
void STCRDSHP_showMoney(CardShop* s) {
    if (TextWindow* t = cardWin(s->task.children, CRDSHP_WIN_MONEY)) {
        t->setNumber(t, 0, GAME.money);
        t->setRightAlign(t, 1);
        t->setVisible(t, 1);
    }
}
