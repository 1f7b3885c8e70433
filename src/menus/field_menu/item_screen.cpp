// The item screen: the partner pages with the five item lists as options,
// the money and the bottom bar; a picked list opens the list panel, a picked
// usable item asks for the member, and the use's result shows in the help
// line before the list comes back.
#include "menus/field_menu_items.h"

#include <initializer_list>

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

// Menu text entries by weapon kind, read by STSTATUS_showItemHelp. The 9 there must match this
// size. Kinds 6 and 8 share entry 68.
const int32_t STSTATUS_kindStrings0[9] = {0, 67, 77, 79, 65, 66, 68, 80, 68};

namespace {

// ENTRY_OPTIONS, ENTRY_OPTION_HELP and ENTRY_EMPTY_LIST are bases to which the option number is
// added. With five options the first two cover 22-26 and 27-31, directly followed by
// ENTRY_EQUIPPED, so another option would need the entries moved.
enum {
    CURSOR_STEP_TIME = 9,
    ENTRY_MONEY = 5,
    ENTRY_TITLE = 20,
    ENTRY_HINT = 21,
    ENTRY_OPTIONS = 22,
    ENTRY_OPTION_HELP = 27,
    ENTRY_EQUIPPED = 32,
    ENTRY_MEMBER_TITLE = 39,
    ENTRY_EMPTY_LIST = 100,
};

TextWindow* win(ItemScreen* s, int32_t slot) { return (TextWindow*)s->base.task.children[slot]; }
Cursor* optionCursor(ItemScreen* s) { return (Cursor*)s->base.task.children[IW_OPTION_CURSOR]; }

void showPage(ItemScreen* s, int32_t member, int32_t show) { STSTATUS_showPage(&s->base, s->pages, member, show); }

// Substates change by a plain write: the task's set-substate operation
// would clear `step`, which must outlive the changes. Only the pick of an
// item clears it on purpose.
void setSubstate(ItemScreen* s, int32_t value) { s->base.task.substate = value; }

// Help with the option's description, the hint line, the money and the
// option cursor.
void showOptionTexts(ItemScreen* s) {
    const uint8_t* text = STSTATUS_menuText();
    STSTATUS_setText(win(s, IW_HELP), text, ENTRY_OPTION_HELP + s->option);
    STSTATUS_setText(win(s, IW_KIND), text, ENTRY_HINT);
    STSTATUS_showMoney(s, s->base.task.children, 1);
    if (Cursor* c = optionCursor(s)) c->setVisible(c, 1);
}

// The option indexes the table unchecked; chooseList keeps it within the five lists. The count is
// clamped to the array and decides whether there is a list to open. The panel gathers its own
// items in STSTATUS_fillItemList.
void refillItems(ItemScreen* s) {
    const int32_t n = STSTATUS_data.funcs.listItems(STSTATUS_itemLists[s->option], s->items);
    s->itemCount = n < 0 ? 0 : n > STATUS_LIST_IDS ? STATUS_LIST_IDS : n;
}

// The bottom bar opens with the pages unless it stayed open.
void startBar(ItemScreen* s) {
    if (s->base.task.step == 0) startFade(&s->base.fades[1], 1);
}

// The bar's fade while it is opening, null if it stayed open. It tests step just as startBar does,
// so the fade that was started is the one waited for.
PanelAnim* bar(ItemScreen* s) { return s->base.task.step == 0 ? &s->base.fades[1] : nullptr; }

// Opening (substates 0-6): the pages one after another, the title with the
// first, the options, money and bottom bar with the later ones.
void runOpening(ItemScreen* s) {
    PagedScreen* b = &s->base;
    PanelAnim* P = b->pageFades;
    PanelAnim* F0 = &b->fades[0];
    PanelAnim* G0 = &s->fades2[0];
    PanelAnim* G1 = &s->fades2[1];
    // When the bar stayed open, this empty fade takes its place in the calls to STSTATUS_advance,
    // so the substates need no second form without the bar.
    PanelAnim idle = {};
    PanelAnim* F1 = bar(s) ? bar(s) : &idle;
    const uint8_t* text = STSTATUS_menuText();
    switch (b->task.substate) {
        case 0:
            startFade(&P[0], 1);
            startFade(F0, 1);
            // With one page everything opens at once. With two or three, the remaining panels wait
            // for the later pages.
            if (b->count != 2 && b->count != 3) {
                startBar(s);
                startFade(G1, 1);
                startFade(G0, 1);
            }
            // The page count picks the branch: 1 goes through substate 1, 2 through 2 and 4, 3
            // through 3, 5 and 6. The three paths meet in 10, where input starts.
            setSubstate(s, b->count == 2 || b->count == 3 ? b->count : 1);
            return;
        case 1:
            // Texts are set after the fades are done, so they don't stand over a half-open panel.
            // The later substates do the same.
            if (!STSTATUS_advance({&P[0], F0, F1, G1, G0})) return;
            STSTATUS_setText(win(s, IW_TITLE), text, ENTRY_TITLE);
            showPage(s, 0, 1);
            showOptionTexts(s);
            STSTATUS_showItemLists(s, b->task.children, 1);
            setSubstate(s, 10);
            return;
        case 2:
            if (!STSTATUS_advance({&P[0], F0})) return;
            startFade(&P[1], 1);
            startBar(s);
            startFade(G1, 1);
            startFade(G0, 1);
            STSTATUS_setText(win(s, IW_TITLE), text, ENTRY_TITLE);
            showPage(s, 0, 1);
            setSubstate(s, 4);
            return;
        case 4:
            if (!STSTATUS_advance({&P[1], F1, G1, G0})) return;
            showPage(s, 1, 1);
            STSTATUS_showItemLists(s, b->task.children, 1);
            showOptionTexts(s);
            setSubstate(s, 10);
            return;
        case 3:
            if (!STSTATUS_advance({&P[0], F0})) return;
            startFade(&P[1], 1);
            // With three pages the option panel opens beside the second page, and the money panel
            // and bar wait for the third.
            startFade(G0, 1);
            STSTATUS_setText(win(s, IW_TITLE), text, ENTRY_TITLE);
            showPage(s, 0, 1);
            setSubstate(s, 5);
            return;
        case 5:
            if (!STSTATUS_advance({&P[1], G0})) return;
            startFade(&P[2], 1);
            startBar(s);
            startFade(G1, 1);
            showPage(s, 1, 1);
            STSTATUS_showItemLists(s, b->task.children, 1);
            setSubstate(s, 6);
            return;
        case 6:
            if (!STSTATUS_advance({&P[2], F1, G1})) return;
            showPage(s, 2, 1);
            showOptionTexts(s);
            setSubstate(s, 10);
            return;
        default:
            return;
    }
}

// Moves among the options without wrapping. A frame that changed the option returns before confirm
// and cancel are looked at.
void chooseList(ItemScreen* s) {
    const int32_t was = s->option;
    if (STSTATUS_pressedOrRepeated(BUTTON_UP)) {
        if (s->option > 0) s->option--;
    } else if (STSTATUS_pressedOrRepeated(BUTTON_DOWN)) {
        if (s->option < ITEM_LIST_OPTIONS - 1) s->option++;
    }
    if (s->option != was) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        STSTATUS_setText(win(s, IW_HELP), STSTATUS_menuText(), ENTRY_OPTION_HELP + s->option);
        // Rows are 14 apart, so option 3 puts the cursor at y 49 + 42 = 91. createItemWindows uses
        // the same formula for the starting place.
        if (Cursor* c = optionCursor(s)) c->setPos(c, 176, 49 + 14 * s->option);
        return;
    }
    if (STSTATUS_pressed(BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        // Counted anew at each confirm. An empty list doesn't open; its message takes the help
        // line until the option changes and brings the description back.
        refillItems(s);
        if (s->itemCount > 0)
            setSubstate(s, 11);
        else
            STSTATUS_setText(win(s, IW_HELP), STSTATUS_menuText(), ENTRY_EMPTY_LIST + s->option);
    } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        setSubstate(s, 50);
    }
}

// Substates 11-16: the screen's panels fold and the list panel runs.
void runList(ItemScreen* s) {
    PagedScreen* b = &s->base;
    Task** children = b->task.children;
    switch (b->task.substate) {
        case 11:
            // Folds the pages, title, money and option panels, but not the bottom bar, fades[1].
            // The bar stays open under the list, which is why coming back must not open it again.
            for (int32_t m = 0; m < b->count; m++) {
                startFade(&b->pageFades[m], 0);
                showPage(s, m, 0);
            }
            startFade(&b->fades[0], 0);
            for (int32_t slot : {IW_TITLE, IW_HELP, IW_KIND}) STSTATUS_hide(win(s, slot));
            startFade(&s->fades2[1], 0);
            STSTATUS_showMoney(s, children, 0);
            startFade(&s->fades2[0], 0);
            STSTATUS_showItemLists(s, children, 0);
            if (Cursor* c = optionCursor(s)) c->setVisible(c, 0);
            setSubstate(s, 12);
            return;
        case 12: {
            // The results of these calls are dropped. The folding fades were started in the same
            // frame with the same duration, so the option panel's fade stands for them.
            for (int32_t m = 0; m < b->count; m++) STSTATUS_data.funcs.updateFade(&b->pageFades[m]);
            STSTATUS_advance({&b->fades[0], &s->fades2[1]});
            if (!STSTATUS_data.funcs.updateFade(&s->fades2[0])) return;
            ItemList* panel = STSTATUS_createItemList(s, s->option, 0);
            // The list runs as a child task in this slot, and substate 16 watches the slot to
            // learn when it is gone.
            children[IW_PANEL] = panel ? &panel->task : nullptr;
            // The item info panel opens along with the list. Its texts come from the list itself,
            // through STSTATUS_showChosenItem and STSTATUS_showItemHelp.
            startFade(&b->fade, 1);
            setSubstate(s, 15);
            return;
        }
        case 15:
            if (STSTATUS_itemInfoFaded(s)) setSubstate(s, 16);
            return;
        case 16:
            // The list ends itself after folding its panels. The screen acts on the result once
            // the slot reads null.
            if (children[IW_PANEL]) return;
            // The list leaves -1 in itemIndex on a cancel and the cursor's position on a pick.
            if (s->itemIndex == -1) {
                setSubstate(s, 0);
                // Tells runOpening that the bar is still open, so that it doesn't start the bar's
                // fade again.
                b->task.step = 1;
            } else {
                // The task's own operation is used here because it also clears step.
                b->task.setSubstate(&b->task, 20);
            }
            return;
        default:
            return;
    }
}

// Substates 20-25: the pages come back with a cursor for the member.
void chooseMember(ItemScreen* s) {
    PagedScreen* b = &s->base;
    PanelAnim* P = b->pageFades;
    switch (b->task.substate) {
        case 20:
            startFade(&P[0], 1);
            startFade(&b->fades[0], 1);
            setSubstate(s, 21);
            return;
        case 21:
            if (!STSTATUS_advance({&P[0], &b->fades[0]})) return;
            STSTATUS_setText(win(s, IW_TITLE), STSTATUS_menuText(), ENTRY_MEMBER_TITLE);
            showPage(s, 0, 1);
            // The pages open in turn, and each substate leaves for 24 once the last existing page
            // is shown: one page after 21, two after 22, three after 23.
            if (b->count <= 1) {
                setSubstate(s, 24);
                return;
            }
            startFade(&P[1], 1);
            setSubstate(s, 22);
            return;
        case 22:
            if (!STSTATUS_advance({&P[1]})) return;
            showPage(s, 1, 1);
            if (b->count == 2) {
                setSubstate(s, 24);
                return;
            }
            startFade(&P[2], 1);
            setSubstate(s, 23);
            return;
        case 23:
            if (!STSTATUS_advance({&P[2]})) return;
            showPage(s, 2, 1);
            setSubstate(s, 24);
            return;
        case 24:
            // The member cursor appears after the last page is open; drawItemScreen draws it while
            // this is set.
            s->cursorShown = 1;
            setSubstate(s, 25);
            return;
        case 25: {
            // The member stays between 0 and count - 1 without wrapping. A frame that moved it
            // takes no confirm or cancel.
            const int32_t was = s->member;
            if (STSTATUS_pressedOrRepeated(BUTTON_UP)) {
                if (s->member > 0) s->member--;
            } else if (STSTATUS_pressedOrRepeated(BUTTON_DOWN)) {
                if (s->member < b->count - 1) s->member++;
            }
            if (s->member != was) {
                SOUND.playSound(MENU_SOUND_MOVE);
                return;
            }
            if (STSTATUS_pressed(BUTTON_CONFIRM)) {
                // The info texts, the help line among them, are hidden before the item is used. In
                // the other order this call would wipe the result from the help line.
                STSTATUS_fadeItemInfo(s, 0);
                startFade(&b->fades[0], 0);
                STSTATUS_hide(win(s, IW_TITLE));
                STSTATUS_useItem(s, b->task.children);
                // step now says whether the info panel is still open for substate 30. After a use
                // it has been closed, so 0 makes it open again.
                b->task.step = 0;
                s->blink = 1;
                setSubstate(s, 100);
            } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                // On a cancel the info panel was left open, and 1 keeps substate 30 from starting
                // its fade a second time.
                b->task.step = 1;
                startFade(&b->fades[0], 0);
                STSTATUS_hide(win(s, IW_TITLE));
                setSubstate(s, 26);
            }
            return;
        }
        default:
            return;
    }
}

// Substates 26-30: the pages fold from the last and the list reopens on the
// item, 100-102: the use's result waits for a confirm.
void backToList(ItemScreen* s) {
    PagedScreen* b = &s->base;
    PanelAnim* P = b->pageFades;
    switch (b->task.substate) {
        case 26:
            s->cursorShown = 0;
            // Reached on a cancel, where just the title panel was told to fold; the info fade has
            // been left as it was.
            if (STSTATUS_advance({&b->fades[0], &b->fade})) setSubstate(s, 27);
            return;
        case 27:
            // Folding enters the chain at the last page: three pages go 28, 29, 30, two go 29, 30,
            // and one goes straight to 30.
            if (b->count == 2) {
                startFade(&P[1], 0);
                showPage(s, 1, 0);
                setSubstate(s, 29);
            } else if (b->count == 3) {
                startFade(&P[2], 0);
                showPage(s, 2, 0);
                setSubstate(s, 28);
            } else {
                startFade(&P[0], 0);
                showPage(s, 0, 0);
                STSTATUS_hide(win(s, IW_TITLE));
                setSubstate(s, 30);
            }
            return;
        case 28:
            if (!STSTATUS_advance({&P[2]})) return;
            startFade(&P[1], 0);
            showPage(s, 1, 0);
            setSubstate(s, 29);
            return;
        case 29:
            if (!STSTATUS_advance({&P[1]})) return;
            startFade(&P[0], 0);
            showPage(s, 0, 0);
            STSTATUS_hide(win(s, IW_TITLE));
            setSubstate(s, 30);
            return;
        case 30: {
            if (!STSTATUS_advance({&P[0]})) return;
            if (b->task.step == 0) startFade(&b->fade, 1);
            // Passing the item makes placeStart look for it, or fall back on itemIndex if its last
            // piece was used. s->item is still valid because closing the info panel hides the
            // texts without clearing it.
            ItemList* panel = STSTATUS_createItemList(s, s->option, s->item);
            b->task.children[IW_PANEL] = panel ? &panel->task : nullptr;
            setSubstate(s, 15);
            return;
        }
        case 100:
            s->cursorShown = 0;
            // The info fade decides when to go on; the title panel's fade began in the same frame
            // with the same duration.
            STSTATUS_data.funcs.updateFade(&b->fades[0]);
            if (STSTATUS_data.funcs.updateFade(&b->fade)) setSubstate(s, 101);
            return;
        case 101:
            if (!STSTATUS_pressed(BUTTON_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            // The use may have taken the last usable item, so the list is counted again before
            // choosing where to return.
            refillItems(s);
            s->blink = 0;
            if (s->itemCount > 0) {
                setSubstate(s, 27);
                return;
            }
            // Nothing is left to list, so the screen returns to the options instead. The pages are
            // still open from choosing the member, and only the title, money and option panels
            // have to open.
            startFade(&b->fades[0], 1);
            startFade(&s->fades2[1], 1);
            startFade(&s->fades2[0], 1);
            setSubstate(s, 102);
            return;
        case 102:
            if (!STSTATUS_advance({&b->fades[0], &s->fades2[1], &s->fades2[0]})) return;
            STSTATUS_setText(win(s, IW_TITLE), STSTATUS_menuText(), ENTRY_TITLE);
            STSTATUS_showItemLists(s, b->task.children, 1);
            showOptionTexts(s);
            setSubstate(s, 10);
            return;
        default:
            return;
    }
}

// Substates 50-56: the last page folds with the panels, then the others.
void runClosing(ItemScreen* s) {
    PagedScreen* b = &s->base;
    Task** children = b->task.children;
    PanelAnim* P = b->pageFades;
    PanelAnim* F0 = &b->fades[0];
    PanelAnim* F1 = &b->fades[1];
    PanelAnim* G0 = &s->fades2[0];
    PanelAnim* G1 = &s->fades2[1];
    auto hideLines = [&] {
        STSTATUS_hide(win(s, IW_HELP));
        STSTATUS_hide(win(s, IW_KIND));
        STSTATUS_showMoney(s, children, 0);
    };
    // Folds the first page together with the title, as the last step for two or three pages. The
    // next substate is passed in because the two paths end in different numbers.
    auto foldFirst = [&](int32_t next) {
        startFade(&P[0], 0);
        startFade(F0, 0);
        STSTATUS_hide(win(s, IW_TITLE));
        showPage(s, 0, 0);
        setSubstate(s, next);
    };
    switch (b->task.substate) {
        case 50:
            if (Cursor* c = optionCursor(s)) c->setVisible(c, 0);
            if (b->count == 2) {
                for (PanelAnim* f : {&P[1], F1, G1, G0}) startFade(f, 0);
                showPage(s, 1, 0);
                hideLines();
                STSTATUS_showItemLists(s, children, 0);
                setSubstate(s, 52);
            } else if (b->count == 3) {
                // The option panel is left out here: with three pages it folds beside the second
                // page in substate 53, as it opened beside it.
                for (PanelAnim* f : {&P[2], F1, G1}) startFade(f, 0);
                showPage(s, 2, 0);
                hideLines();
                setSubstate(s, 53);
            } else {
                for (PanelAnim* f : {&P[0], F0, F1, G1, G0}) startFade(f, 0);
                showPage(s, 0, 0);
                STSTATUS_hide(win(s, IW_TITLE));
                hideLines();
                STSTATUS_showItemLists(s, children, 0);
                setSubstate(s, 51);
            }
            return;
        case 51:
            if (STSTATUS_advance({&P[0], F0, F1, G1, G0})) b->task.setState(&b->task, TASK_DESTROY);
            return;
        case 52:
            if (STSTATUS_advance({&P[1], F1, G1, G0})) foldFirst(54);
            return;
        case 53:
            if (!STSTATUS_advance({&P[2], F1, G1})) return;
            startFade(&P[1], 0);
            startFade(G0, 0);
            showPage(s, 1, 0);
            STSTATUS_showItemLists(s, children, 0);
            setSubstate(s, 55);
            return;
        case 55:
            if (STSTATUS_advance({&P[1], G0})) foldFirst(56);
            return;
        case 54:
        case 56:
            if (STSTATUS_advance({&P[0], F0})) b->task.setState(&b->task, TASK_DESTROY);
            return;
        default:
            return;
    }
}

// Runs one handler per update, chosen by range. A new substate must fall inside the range of the
// handler that knows it, since a number between the ranges, such as 40, does nothing and the
// screen would stand still.
void runItemScreen(ItemScreen* s) {
    const int32_t sub = s->base.task.substate;
    if (sub <= 6)
        runOpening(s);
    else if (sub == 10)
        chooseList(s);
    else if (sub >= 11 && sub <= 16)
        runList(s);
    else if (sub >= 20 && sub <= 25)
        chooseMember(s);
    else if ((sub >= 26 && sub <= 30) || sub >= 100)
        backToList(s);
    else if (sub >= 50 && sub <= 56)
        runClosing(s);
}

void drawItemScreen(ItemScreen* s) {
    SpriteDrawer* bound = SPRITE_DRAWER;
    PagedScreen* b = &s->base;
    STSTATUS_drawPages(b);
    STSTATUS_drawTitlePanel(b);
    SpriteDrawer* d = STSTATUS_drawer(b->layer, b->depth);
    const uint8_t* system = STSTATUS_sheet(FMENU_SYSTEM_SHEET_FILE);
    d->setTexture(320, 0);
    if (STSTATUS_scalePanel(s->fades2[0].level, 320, 82, true, false)) d->draw(system, 28, 168, 40);
    if (STSTATUS_scalePanel(s->fades2[1].level, 0, 168, true, false)) d->draw(system, 26, 0, 158);
    STSTATUS_drawMessageBar(b, s->blink, &s->blinkFrame, &s->blinkTime);
    // The drawer is fetched again after the message bar, so that the next sprites go to this
    // screen's layer and depth.
    d = STSTATUS_drawer(b->layer, b->depth);
    if (STSTATUS_scalePanel(b->fade.level, 320, 178, true, false)) {
        d->setTexture(640, 256);
        d->draw(STSTATUS_sheet(FMENU_SHEET_FILE), 47, 15, 165);
        // The category icon waits until the panel is fully open. s->item keeps its value after the
        // panel closes, so the level is what takes the icon away again.
        if (b->fade.level >= PANEL_LEVEL_MAX && s->item > 0) {
            d->setTexture(320, 0);
            d->draw(system, ITEM_FUNCS.getCategory(s->item), 22, 174);
        }
    }
    if (s->cursorShown) {
        STSTATUS_stepTimed(&s->cursorFrame, &s->cursorTime, CURSOR_STEP_TIME, 7);
        STSTATUS_drawPageMarker(b, s->member, s->cursorFrame);
    }
    // Binds the drawer from before this call again, unless it is the one used here.
    if (bound && bound != d) bound->bind(bound);
}

void createItemWindows(ItemScreen* s, Task** children) {
    const int16_t layer = (int16_t)s->base.layer;
    // As in the list, windows start invisible and a failed creation leaves null in the slot.
    auto make = [&](int32_t slot, int16_t style, int16_t x, int16_t y) {
        TextWindow* w = pcFitWin_fmenu_iscreen(layer, style, x, y);
        if (w) w->setVisible(w, 0);
        children[slot] = w ? &w->task : nullptr;
        return w;
    };
    make(IW_TITLE, 1, STSTATUS_layout[11].x, STSTATUS_layout[11].y);
    // The pages fill their own run of child slots from IW_PAGES on, and are handed the window
    // function so that their texts are fitted like the rest of the screen.
    STSTATUS_createPages(&s->base, children + IW_PAGES, s->pages, pcFitWin_fmenu_iscreen);
    make(IW_HELP, 1, STSTATUS_layout[12].x, STSTATUS_layout[12].y);
    make(IW_KIND, 1, 20, 212);
    make(IW_ANSWERS, 1, 36, 212);
    make(IW_ANSWERS + 1, 1, 86, 212);
    auto cursor = [&](int32_t slot, int16_t x, int16_t y) {
        Cursor* c = createCursor(layer, s->base.depth - 1, x, y);
        if (c) c->setVisible(c, 0);
        children[slot] = c ? &c->task : nullptr;
    };
    cursor(IW_ANSWER_CURSOR, 20, 212);
    make(IW_MONEY, 3, 66, 166);
    make(IW_MONEY_LABEL, 3, 70, 166);
    // Option lines are 14 apart, the same step as the option cursor, so each stays level with its
    // line. The fifth is 56 below the first.
    for (int32_t i = 0; i < ITEM_LIST_OPTIONS; i++)
        make(IW_OPTIONS + i, 1, STSTATUS_layout[15].x, (int16_t)(STSTATUS_layout[15].y + 14 * i));
    cursor(IW_OPTION_CURSOR, 176, (int16_t)(49 + 14 * s->option));
    make(IW_ITEM_NAME, 1, 37, 174);
    make(IW_EQUIPPED_LABEL, 1, 161, 175);
    make(IW_EQUIPPED, 1, 224, 175);
    make(IW_OWNED_LABEL, 1, 234, 175);
    make(IW_OWNED, 1, 296, 175);
}

}  // namespace

// The second argument is not used. The child slots are sized by IW_COUNT, so any new window needs
// its slot counted there.
Task* STSTATUS_createItemScreen(FieldMenuScreen* menu, int32_t) {
    return STSTATUS_createScreen(STSTATUS_updateItemScreen, sizeof(ItemScreen), IW_COUNT, menu, ITEM_SCREEN_DEPTH);
}

void STSTATUS_updateItemScreen(Task* task, Task** children) {
    ItemScreen* s = (ItemScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            // The member count comes first, because the loop below and the substate paths depend
            // on it.
            s->base.count = STSTATUS_countMembers();
            for (int32_t m = 0; m < s->base.count; m++) s->base.pageFades[m].duration = 10;
            // Gives these panels the same duration as the pages. Substates that watch one fade on
            // behalf of others rely on the durations being equal.
            for (PanelAnim* f : {&s->base.fades[0], &s->base.fades[1], &s->fades2[0], &s->fades2[1], &s->base.fade})
                f->duration = 10;
            createItemWindows(s, children);
            return;
        case TASK_RUNNING:
            runItemScreen(s);
            drawItemScreen(s);
            return;
        default:
            return;
    }
}

// The amount is read from the game state at this call and not followed afterwards, so a change of
// money shows the next time the option texts are put up.
void STSTATUS_showMoney(ItemScreen*, Task** windows, int32_t show) {
    TextWindow* label = (TextWindow*)windows[IW_MONEY_LABEL];
    TextWindow* money = (TextWindow*)windows[IW_MONEY];
    if (!show) {
        STSTATUS_hide(label);
        STSTATUS_hide(money);
        return;
    }
    STSTATUS_setText(label, STSTATUS_menuText(), ENTRY_MONEY);
    STSTATUS_setNumber(money, GAME.money);
}

void STSTATUS_showItemLists(ItemScreen*, Task** windows, int32_t show) {
    for (int32_t i = 0; i < ITEM_LIST_OPTIONS; i++) {
        TextWindow* w = (TextWindow*)windows[IW_OPTIONS + i];
        if (show)
            STSTATUS_setText(w, STSTATUS_menuText(), ENTRY_OPTIONS + i);
        else
            STSTATUS_hide(w);
    }
}

// An item of 0 or less hides the windows even when show is set, which is how an empty list clears
// the line. The counts are read when this is called, so it must be called again after they change.
void STSTATUS_showChosenItem(ItemScreen* s, int32_t show) {
    const int32_t slots[] = {IW_ITEM_NAME, IW_EQUIPPED_LABEL, IW_EQUIPPED, IW_OWNED_LABEL, IW_OWNED};
    if (!show || s->item <= 0) {
        for (int32_t slot : slots) STSTATUS_hide(win(s, slot));
        s->itemShown = 0;
        return;
    }
    const uint8_t* text = STSTATUS_menuText();
    STSTATUS_setText(win(s, IW_ITEM_NAME), FILE_CACHE.load(ITEM_NAME_TEXT_BASE + LANGUAGE), s->item);
    STSTATUS_setText(win(s, IW_EQUIPPED_LABEL), text, ENTRY_EQUIPPED);
    STSTATUS_setNumber(win(s, IW_EQUIPPED), *pcItemEquippedRef(s->item));
    // The label for the owned count borrows the text of the first option.
    STSTATUS_setText(win(s, IW_OWNED_LABEL), text, ENTRY_OPTIONS);
    STSTATUS_setNumber(win(s, IW_OWNED), *pcItemCountRef(s->item));
    s->itemShown = 1;
}

// Mode -1 hides the kind line and keeps the help, 0 hides both, and any other mode shows the help
// of s->item. Without an item, showing becomes hiding both.
void STSTATUS_showItemHelp(ItemScreen* s, int32_t mode) {
    if (mode == -1) {
        STSTATUS_hide(win(s, IW_KIND));
        return;
    }
    if (mode == 0 || s->item <= 0) {
        STSTATUS_hide(win(s, IW_HELP));
        STSTATUS_hide(win(s, IW_KIND));
        return;
    }
    STSTATUS_setText(win(s, IW_HELP), FILE_CACHE.load(ITEM_INFO_TEXT_BASE + LANGUAGE), s->item);
    const ItemInfo* info = ITEM_FUNCS.get(s->item);
    // The kind line is for weapons: the type must lie from ITEM_TYPE_WEAPON_FIRST up to, but not
    // including, ITEM_TYPE_ARMOR_FIRST, and data must be set because it is read as WeaponData
    // next. For other items the function ends here and leaves the kind line as it was.
    if (!info || info->type < ITEM_TYPE_WEAPON_FIRST || info->type >= ITEM_TYPE_ARMOR_FIRST || !info->data) return;
    // A weapon kind past the table names nothing: the kind line stays hidden.
    const int32_t kind = static_cast<const WeaponData*>(info->data)->kind;
    if (kind < 9)
        STSTATUS_setText(win(s, IW_KIND), STSTATUS_menuText(), STSTATUS_kindStrings0[kind]);
    else
        STSTATUS_hide(win(s, IW_KIND));
}

// Opening starts the fade alone, as the list sets the texts when its cursor is placed. Closing
// hides the texts at once, so that they don't hang over the folding panel.
void STSTATUS_fadeItemInfo(ItemScreen* s, int32_t show) {
    startFade(&s->base.fade, show);
    if (show) return;
    STSTATUS_showChosenItem(s, 0);
    STSTATUS_showItemHelp(s, 0);
}

// This also moves the fade on by one step, so it must be called once a frame while the panel opens
// or closes. The screen does so in substate 15 and the list in its substate 4.
int32_t STSTATUS_itemInfoFaded(ItemScreen* s) { return STSTATUS_data.funcs.updateFade(&s->base.fade); }
