// The shop's root: loads the shop's files, shows its title and the money,
// offers Buy and Sell, opens the dialog chosen and waits for it, draws the
// drifting backdrop and, once the closing fade is done, returns to the field.
#include "menus/item_shop.h"

#include "engine/game_state.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/text_fit.h"

#include <initializer_list>

namespace {

enum { BACKDROP_FRAME = 20, BACKDROP_WRAP = 95, PANEL_FRAMES = 10 };
// The closing substates read these from the task's step. Cancel sets no step of its own and so
// relies on LEAVE being 0.
enum { LEAVE = 0, OPEN_DIALOG = 1 };

// A slot that already has a window is left alone. What could not be made leaves its slot unfilled,
// and the shared text helpers skip a null window.
void createWindows(ItemShop* shop, Task** w) {
    struct Place {
        int32_t slot, style, x, y;
    } places[] = {
        {SHOP_WIN_HELP, 1, 211, 204}, {SHOP_WIN_TITLE, 1, 29, 20}, {SHOP_WIN_MONEY, 3, 279, 23},
        {SHOP_WIN_MONEY_LABEL, 3, 282, 23}, {SHOP_WIN_BUY, 1, 190, 47}, {SHOP_WIN_SELL, 1, 190, 61},
    };
    for (const Place& p : places) {
        if (w[p.slot]) continue;
        TextWindow* t = pcFitWin_ishop_shop(MENU_LAYER, (int16_t)p.style, (int16_t)p.x, (int16_t)p.y);
        if (t) w[p.slot] = &t->task;
    }
    if (!w[SHOP_WIN_CURSOR]) w[SHOP_WIN_CURSOR] = shopCursor(0, 176, 47);
    for (PanelAnim& panel : shop->panels) panel.duration = PANEL_FRAMES;
}

// Panels work in pairs: 0 and 1 are the title and money boxes, 2 and 3 the choice and help boxes.
// Both of a pair start together with the same duration, so runChoice waits for the second one
// only.
void openPanels(ItemShop* shop, int32_t first, int32_t opening) {
    STITSHOP_funcs.startFade(&shop->panels[first], opening);
    STITSHOP_funcs.startFade(&shop->panels[first + 1], opening);
}

// Substates 0 to 3 open the screen and take the choice, 10 and 11 run a dialog, and 20 to 23
// close. Both answers pass through 20 and 21; the step then decides between the dialog and leaving
// the shop.
void runChoice(ItemShop* shop, Task** w) {
    Task* task = &shop->task;
    switch (task->substate) {
        default:
            openPanels(shop, 0, 1);
            task->setSubstate(task, 1);
            return;
        case 1:
            if (!shopPanelDone(&shop->panels[1])) return;
            openPanels(shop, 2, 1);
            // The last shop has no title of its own.
            if (shop->shop >= 0 && shop->shop < SHOP_NAMED)
                shopSetText(w[SHOP_WIN_TITLE], SHOP_NAME_BASE, STITSHOP_shopNames[shop->shop]);
            shopSetText(w[SHOP_WIN_MONEY_LABEL], SHOP_TEXT_BASE, 2);
            shop->showMoney(shop);
            task->nextSubstate(task);
            return;
        case 2:
            if (!shopPanelDone(&shop->panels[3])) return;
            shopSetText(w[SHOP_WIN_BUY], SHOP_TEXT_BASE, 3);
            shopSetText(w[SHOP_WIN_SELL], SHOP_TEXT_BASE, 4);
            // choice survives a dialog, so the cursor comes back to the entry used last: Buy at y
            // 47, Sell at 47 + 14 = 61.
            shopCursorMove(w[SHOP_WIN_CURSOR], 176, 47 + 14 * shop->choice);
            shopCursorShow(w[SHOP_WIN_CURSOR], 1);
            shopSetText(w[SHOP_WIN_HELP], SHOP_TEXT_BASE, 5);
            task->nextSubstate(task);
            return;
        case 3: {
            uint16_t pressed = shopPressed();
            int32_t choice = shop->choice;
            // Up and Down name an entry directly instead of stepping, so there is no wrapping, and
            // pressing towards the current entry makes no sound.
            if (pressed & SHOP_UP) choice = 0;
            if (pressed & SHOP_DOWN) choice = 1;
            if (choice != shop->choice) {
                shop->choice = choice;
                SOUND.playSound(MENU_SOUND_CURSOR);
                shopCursorMove(w[SHOP_WIN_CURSOR], 176, 47 + 14 * choice);
            }
            if (pressed & SHOP_CONFIRM) {
                SOUND.playSound(MENU_SOUND_ANSWER);
                task->setSubstate(task, 20);
                // Set after the substate, so that it is the step substates 20 and 21 read.
                task->setStep(task, OPEN_DIALOG);
            } else if (pressed & SHOP_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                task->setSubstate(task, 20);
            }
            return;
        }
        case 10: {
            Task* dialog = shop->choice == 0 ? (Task*)STITSHOP_createBuy(shop) : (Task*)STITSHOP_createSell(shop);
            // If no dialog could be made the slot is null, and substate 11 goes straight back to
            // the choice.
            w[SHOP_WIN_DIALOG] = dialog;
            task->nextSubstate(task);
            return;
        }
        case 11:
            // The dialog ends by destroying its own task; an empty slot is the sign that it is
            // gone. The choice and help panels then reopen and substate 2 sets their texts again.
            if (w[SHOP_WIN_DIALOG]) return;
            openPanels(shop, 2, 1);
            task->setSubstate(task, 2);
            return;
        case 20:
            // The screen fade starts only on the way out, and once, alongside the closing panels.
            if (task->step == LEAVE && !w[SHOP_WIN_FADE]) {
                if (ScreenFade* fade = STITSHOP_createFader()) {
                    w[SHOP_WIN_FADE] = &fade->task;
                    fade->start(fade, 0, SHOP_CLOSE_FRAMES);
                }
            }
            openPanels(shop, 2, 0);
            for (int32_t slot : {SHOP_WIN_HELP, SHOP_WIN_BUY, SHOP_WIN_SELL}) shopHide(w[slot]);
            shopCursorShow(w[SHOP_WIN_CURSOR], 0);
            // The substate is written directly here so that the step stays for substate 21, which
            // still has to tell a dialog from leaving.
            task->substate = 21;
            return;
        case 21:
            if (!shopPanelDone(&shop->panels[3])) return;
            if (task->step == OPEN_DIALOG) {
                task->setSubstate(task, 10);
                return;
            }
            // On leaving, the title and money boxes close after the choice and help boxes are
            // gone.
            openPanels(shop, 0, 0);
            for (int32_t slot : {SHOP_WIN_TITLE, SHOP_WIN_MONEY_LABEL, SHOP_WIN_MONEY}) shopHide(w[slot]);
            task->substate = 22;
            return;
        case 22:
            if (shopPanelDone(&shop->panels[1])) task->substate = 23;
            return;
        case 23: {
            // The panels and the screen fade run side by side, so the fade may still be going when
            // the last panel has closed.
            Task* fade = w[SHOP_WIN_FADE];
            // Without a fader (none could be made) the shop still leaves.
            if (!fade || fade->state == TASK_LEAVING) task->setState(task, TASK_DESTROY);
            return;
        }
    }
}

void drawShop(ItemShop* shop) {
    struct Frame {
        int32_t frame, x, y, pivotX, pivotY;
    } frames[4] = {{1, 22, 18, 87, 25}, {2, 214, 15, 320, 24}, {5, 169, 38, 320, 59}, {0, 198, 196, 320, 210}};
    for (int i = 0; i < 4; i++) {
        const Frame& f = frames[i];
        SpriteDrawer* drawer = shopDrawer(1, 0);
        // shopPanelScale acts on the drawer shopDrawer has just set up, so it must come second. It
        // returns 0 for a closed panel, which is then not drawn.
        if (!shopPanelScale(&shop->panels[i], f.pivotX, f.pivotY, 0)) continue;
        drawer->draw(shopSheet(), f.frame, f.x, f.y);
    }
    // The backdrop drifts one pixel down and right every second frame and
    // repeats every 192 frames.
    if (shop->bgTick) {
        if (++shop->bgScroll > BACKDROP_WRAP) shop->bgScroll = 0;
        shop->bgTick = 0;
    } else {
        shop->bgTick = 1;
    }
    shopDrawer(7, 0)->draw(shopSheet(), BACKDROP_FRAME, shop->bgScroll, shop->bgScroll);
}

}  // namespace

// Takes the shop's number from the mode argument unchecked; the first update tests its range
// before it loads anything.
Task* STITSHOP_createShop() {
    ItemShop* shop = (ItemShop*)createTask(STITSHOP_updateShop, (int32_t)sizeof(ItemShop),
                                           SHOP_WINDOWS * (int32_t)sizeof(Task*));
    if (!shop) return nullptr;
    shop->showMoney = STITSHOP_showMoney;
    shop->layer = MENU_LAYER;
    shop->shop = GAME.funcs.getModeArg();
    return &shop->task;
}

void STITSHOP_updateShop(Task* task, Task** children) {
    ItemShop* shop = (ItemShop*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (shop->shop < 0 || shop->shop >= SHOP_COUNT) {
                // There is no stock row for it: back to the field unopened.
                plogLine(kLogShop, "item shop %d does not exist (0..%d); back to the field\n", shop->shop,
                         SHOP_COUNT - 1);
                task->setState(task, TASK_DESTROY);
                return;
            }
            // The files are requested once, in substate 0. Later frames poll until the text files
            // are in, and only then are the windows made.
            if (task->substate == 0) {
                STITSHOP_funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STITSHOP_funcs.filesLoading()) {
                createWindows(shop, children);
                task->setState(task, TASK_RUNNING);
            }
            return;
        case TASK_RUNNING:
            // Panels advance before the choice runs, so a panel that ends its movement this frame
            // is seen as done in the same frame.
            shopTickPanels(shop->panels, 4);
            runChoice(shop, children);
            drawShop(shop);
            return;
        case TASK_DESTROY:
            // The tree of a mode being left is torn down through this state
            // too; that must not ask for another mode.
            if (!GAME.funcs.isModeChangePending()) GAME.funcs.requestMode(GAME.fieldMode, 0);
            return;
    }
}

void STITSHOP_showMoney(ItemShop* shop) { shopSetNumber(shop->task.children[SHOP_WIN_MONEY], GAME.money); }
