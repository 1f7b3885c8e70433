// The deck editor proper: the deck's 40 places as a grid of card pictures, a
// details panel for the card at the cursor, a list of the owned spares to put
// in its place (at most four copies of a card in a deck), and sorting. Every
// exchange is written into the deck at once.
#include "cardgame/card_panel.h"
#include "cardgame/deck_editor.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "pc/ext_tables.h"
#include "pc/text_fit.h"

namespace {

// Steps the editor through its substates, then draws the panels from the levels those steps have
// set. Substate 0 opens the deck panel, makes the card strip and leads to choosing a place; from
// there the steps branch to the details panel, the spare list, sorting or leaving. List and sort
// both come back to substate 0, where the strip is made anew from the changed deck. The spare
// counts are worked out from the owned counts and the deck, so they have to be rebuilt after every
// change to either.
enum { PANEL_DECK, PANEL_DETAILS, PANEL_LIST, PANEL_LIST_CARD, PANEL_MESSAGE };
enum { MAX_COPIES = 4, HINT_PERIOD = 120 };
// Offsets of a card panel's windows from its points label.
enum { P_POINTS_LABEL, P_POINTS, P_AP_LABEL, P_AP, P_HP_LABEL, P_HP, P_EFFECT, P_WINDOWS };

Cursor* cursorOf(Task** w) { return (Cursor*)w[CRDDEK_WIN_CURSOR]; }
Task* strip(Task** w) { return w[CRDDEK_WIN_CARDS]; }
ScrollBar* scrollBar(Task** w) { return (ScrollBar*)w[CRDDEK_WIN_SCROLL_BAR]; }
int16_t* deckCardsOf(DeckEditor* e) { return GAME.decks[e->deck].cards; }
// Numbers the grid row by row: column 3 of row 4 is 3 + 36 = 39, the last place of the deck.
int32_t place(const DeckEditor* e) { return e->column + CRDDEK_COLUMNS * e->row; }
// Capped at the size of the editor's list and count arrays, so a larger card table can't run past
// them.
int32_t cardTotal() { return pcCardTotal() < CRDDEK_CARDS_MAX ? pcCardTotal() : CRDDEK_CARDS_MAX; }

// The strip loads its pictures once, by place, so it has to end before the deck changes. Substate
// 1 makes a new one when its slot is empty.
void endStrip(Task** w) {
    if (Task* s = strip(w)) s->setState(s, TASK_DESTROY);
}

void createWindows(DeckEditor* e, Task** w) {
    struct Place {
        int32_t slot, x, y;
    };
    const Place places[] = {
        {CRDDEK_WIN_TITLE, 193, 23},
        {CRDDEK_WIN_DECK_NAME, 21, 24},
        {CRDDEK_WIN_HINT, 150, 204},
        {CRDDEK_WIN_CARD_NAME, 150, 189},
        {CRDDEK_WIN_POINTS_LABEL, 277, 38},
        {CRDDEK_WIN_POINTS, 294, 38},
        {CRDDEK_WIN_EFFECT, 80, 23},
        {CRDDEK_WIN_AP_LABEL, 206, 23},
        {CRDDEK_WIN_AP, 240, 23},
        {CRDDEK_WIN_HP_LABEL, 206, 36},
        {CRDDEK_WIN_HP, 240, 36},
        {CRDDEK_WIN_LIST_CARD_NAME, 136, 161},
        {CRDDEK_WIN_LIST_POINTS_LABEL, 277, 161},
        {CRDDEK_WIN_LIST_POINTS, 294, 161},
        {CRDDEK_WIN_LIST_EFFECT, 80, 184},
        {CRDDEK_WIN_LIST_AP_LABEL, 206, 184},
        {CRDDEK_WIN_LIST_AP, 240, 184},
        {CRDDEK_WIN_LIST_HP_LABEL, 206, 197},
        {CRDDEK_WIN_LIST_HP, 240, 197},
        {CRDDEK_WIN_MESSAGE, 62, 107},
    };
    // Makes a hidden window only for an empty slot. A failure leaves the slot null, which the show
    // and hide calls accept. Windows marked front are put at depth 5; the others keep the depth
    // they were made with.
    auto make = [&](int32_t slot, int32_t x, int32_t y, bool front) {
        if (w[slot]) return;
        TextWindow* t = pcFitWin_deck_editor((int16_t)e->layer, 1, (int16_t)x, (int16_t)y);
        if (!t) return;
        if (front) t->setDepth(t, 5);
        t->setVisible(t, 0);
        w[slot] = &t->task;
    };
    for (const Place& p : places)
        make(p.slot, p.x, p.y, p.slot == CRDDEK_WIN_TITLE || p.slot == CRDDEK_WIN_DECK_NAME);
    for (int32_t i = 0; i < CRDDEK_COLOURS; i++) make(CRDDEK_WIN_KINDS + i, 52 + 35 * i, 41, true);
    // Each list line owns three slots in a row: name, label and number of spares. showListLines
    // relies on the same step of 3.
    for (int32_t i = 0; i < CRDDEK_LINES; i++) {
        make(CRDDEK_WIN_LINES + 3 * i, 163, 39 + 14 * i, true);
        make(CRDDEK_WIN_LINES + 3 * i + 1, 273, 39 + 14 * i, true);
        make(CRDDEK_WIN_LINES + 3 * i + 2, 288, 39 + 14 * i, true);
    }
    if (TextWindow* t = cardWin(w, CRDDEK_WIN_MESSAGE)) t->setLines(t, 2);
    if (!w[CRDDEK_WIN_CURSOR])
        if (Cursor* c = createCursor((int16_t)e->layer, 5, 137, 39)) {
            c->setVisible(c, 0);
            w[CRDDEK_WIN_CURSOR] = &c->task;
        }
}

// The card panel rules: points for creature cards, the card text for option
// cards and the five text cards, AP and HP for the other creature cards.
void showCardDetails(Task** w, int32_t first, int32_t card, int32_t show) {
    // No card and a hidden panel take the same path: without an image all seven windows from the
    // first slot on are hidden.
    const CardImage* image = show ? deckCard(card) : nullptr;
    if (!image) {
        for (int32_t i = 0; i < P_WINDOWS; i++) cardWinHide(w, first + i);
        return;
    }
    // The kind is read from the shared card drawer, not from the image, so this must follow the
    // deckCard call before another card is chosen.
    int32_t kind = deckCards(5)->getKind();
    if (kind != 0) {
        cardWinHide(w, first + P_POINTS_LABEL);
        cardWinHide(w, first + P_POINTS);
    } else {
        cardWinSay(w, first + P_POINTS_LABEL, CRDDEK_TEXT_BASE, 8);
        cardWinNumber(w, first + P_POINTS, image->points);
    }
    if (kind != 0 || cardShowsText(card)) {
        cardWinSay(w, first + P_EFFECT, CRDDEK_CARD_TEXT_BASE, card);
        // The text and the AP and HP windows share the same area, so whichever set is not used
        // must be hidden when the cursor moves between cards.
        for (int32_t i = P_AP_LABEL; i <= P_HP; i++) cardWinHide(w, first + i);
    } else {
        cardWinHide(w, first + P_EFFECT);
        cardWinSay(w, first + P_AP_LABEL, CRDDEK_TEXT_BASE, 17);
        cardWinNumber(w, first + P_AP, image->ap);
        cardWinSay(w, first + P_HP_LABEL, CRDDEK_TEXT_BASE, 18);
        cardWinNumber(w, first + P_HP, image->hp);
    }
}

// Hiding runs over a range of slots, so their order matters: the effect window is the last of the
// card panel, and the range takes in its points, AP and HP windows too. Showing reads everything
// afresh from the deck and the cursor.
void showEditorWindows(DeckEditor* e, Task** w, int32_t show) {
    if (!show) {
        for (int32_t i = CRDDEK_WIN_TITLE; i <= CRDDEK_WIN_EFFECT; i++) cardWinHide(w, i);
        return;
    }
    cardWinSay(w, CRDDEK_WIN_TITLE, CRDDEK_TEXT_BASE, 4);
    if (TextWindow* t = cardWin(w, CRDDEK_WIN_DECK_NAME)) {
        // A save's name field may lack its end.
        uint8_t name[sizeof GAME.decks[0].name + 1] = {};
        for (size_t i = 0; i < sizeof GAME.decks[0].name; i++) name[i] = (uint8_t)GAME.decks[e->deck].name[i];
        t->setText(t, name);
        t->setVisible(t, 1);
    }
    for (int32_t i = 0; i < CRDDEK_COLOURS; i++) cardWinNumber(w, CRDDEK_WIN_KINDS + i, e->screen->kinds[e->deck][i]);
    // The hint changes with the blink time: up to 59 it is entry 28, or 29 with the details open,
    // and after that entry 31 until the time wraps.
    cardWinSay(w, CRDDEK_WIN_HINT, CRDDEK_TEXT_BASE, e->blinkTime <= 59 ? 28 + e->infoShown : 31);
    int32_t card = deckCardsOf(e)[place(e)];
    cardWinSay(w, CRDDEK_WIN_CARD_NAME, CRDDEK_NAME_BASE, card);
    showCardDetails(w, CRDDEK_WIN_POINTS_LABEL, card, e->infoShown);
}

// Gives 0 for a line past the list. That covers indexes outside the array as well as unused
// entries, which buildCardList leaves at 0.
int32_t listEntry(const DeckEditor* e, int32_t line) {
    int32_t i = e->listTop + line;
    return i >= 0 && i < CRDDEK_CARDS_MAX ? e->list[i] : 0;
}

// Lines without a card are hidden, so with three spares the fourth line and those below it go
// blank.
void showListLines(DeckEditor* e, Task** w, int32_t show) {
    for (int32_t i = 0; i < CRDDEK_LINES; i++) {
        int32_t slot = CRDDEK_WIN_LINES + 3 * i, c = show ? listEntry(e, i) : 0;
        if (c == 0) {
            for (int32_t k = 0; k < 3; k++) cardWinHide(w, slot + k);
            continue;
        }
        cardWinSay(w, slot, CRDDEK_NAME_BASE, c);
        cardWinSay(w, slot + 1, CRDDEK_TEXT_BASE, 8);
        cardWinNumber(w, slot + 2, e->owned[c]);
    }
}

// The name is handled apart because showCardDetails covers only the windows from the points label
// on.
void showListCard(DeckEditor* e, Task** w, int32_t show) {
    int32_t card = show ? listEntry(e, e->listCursor) : 0;
    if (card)
        cardWinSay(w, CRDDEK_WIN_LIST_CARD_NAME, CRDDEK_NAME_BASE, card);
    else
        cardWinHide(w, CRDDEK_WIN_LIST_CARD_NAME);
    showCardDetails(w, CRDDEK_WIN_LIST_POINTS_LABEL, card, card != 0);
}

// Rows are 14 apart from 39, matching the line windows: cursor 7 stands at 39 + 98 = 137.
void listCursorTo(DeckEditor* e, Task** w, int32_t visible) {
    if (Cursor* c = cursorOf(w)) {
        c->setPos(c, 137, 39 + 14 * e->listCursor);
        c->setVisible(c, visible);
    }
}

void freezeCursor(Task** w, int32_t frozen) {
    if (Cursor* c = cursorOf(w)) {
        c->setStill(c, frozen);
        c->setPalette(c, frozen ? 7 : 0);
    }
}

// Closes the details at once instead of fading them, since the deck panel they belong to is
// closing. Clearing the flag also keeps the windows hidden when the deck comes back.
void dropDetails(DeckEditor* e) {
    if (!e->infoShown) return;
    e->panels[PANEL_DETAILS].level = 0;
    e->infoShown = 0;
}

void choosePlace(DeckEditor* e, Task** w) {
    Task* t = &e->task;
    uint16_t pressed = PAD.getPressed(0), held = PAD.getHeld(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t before = place(e);
    if (moved & CRDDEK_LEFT) {
        if (e->column > 0) e->column--;
    } else if (moved & CRDDEK_RIGHT) {
        // The last row holds only four places, because 40 cards in rows of nine leave 4 over. The
        // limit is column 3 there and column 8 in the other rows.
        if (e->column < (e->row == 4 ? 3 : 8)) e->column++;
    }
    if (moved & CRDDEK_UP) {
        if (e->row > 0) e->row--;
    } else if (moved & CRDDEK_DOWN) {
        // From columns 4 to 8 the cursor stops at row 3, as there is no card below. Together with
        // the column limit this keeps the place at 39 or less.
        if (e->row < (e->column <= 3 ? 4 : 3)) e->row++;
    }
    // Called on every update, not only after a move, because the hint's blinking depends on it.
    showEditorWindows(e, w, 1);
    // A move uses up the update, so a button pressed together with a direction is not acted on.
    if (place(e) != before) {
        SOUND.playSound(MENU_SOUND_MOVE);
        return;
    }
    if ((pressed & CRDDEK_R1) && !(held & CRDDEK_L1)) {
        SOUND.playSound(MENU_SOUND_MOVE);
        t->setSubstate(t, 10);
    } else if (pressed & CRDDEK_CONFIRM) {
        // With no spare card there is nothing to put in, so Confirm does nothing and makes no
        // sound.
        if (e->listCount == 0) return;
        SOUND.playSound(MENU_SOUND_CONFIRM);
        t->setSubstate(t, 20);
    } else if (pressed & CRDDEK_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 50);
    } else if (pressed & CRDDEK_TRIANGLE) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 30);
    }
}

// Moves through the spares in a window of eight lines, where the entry is the top line plus the
// cursor. Any change of entry redraws the list and ends the update; only an unmoved cursor lets
// Confirm or Cancel through.
void chooseCard(DeckEditor* e, Task** w) {
    Task* t = &e->task;
    uint16_t pressed = PAD.getPressed(0), held = PAD.getHeld(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    // The last top line that still fills the window: 12 for 20 cards. It is negative for a short
    // list, so it is used only where the list is longer than 8.
    int32_t top = e->listTop, entry = e->listTop + e->listCursor, last = e->listCount - 8;
    if (e->listCount > 8) {
        if ((moved & CRDDEK_L1) && !(held & CRDDEK_R1)) {
            e->listTop = e->listTop - 7 < 0 ? 0 : e->listTop - 7;
        } else if ((moved & CRDDEK_R1) && !(held & CRDDEK_L1)) {
            // Pages by seven, which keeps one line of the old page in view. With 20 cards the top
            // goes 0, 7, 12, the last step cut short at the end.
            e->listTop = e->listTop + 7 > last ? last : e->listTop + 7;
        }
    }
    // Single steps are taken only if paging did not change the entry, so one update never does
    // both.
    if (e->listTop + e->listCursor == entry) {
        if (moved & CRDDEK_UP) {
            // On the first line the cursor stays where it is and the list moves under it; Down
            // does the same on the last line.
            if (--e->listCursor < 0) {
                e->listCursor = 0;
                if (e->listTop > 0) e->listTop--;
            }
        } else if (moved & CRDDEK_DOWN) {
            if (e->listCount > 8) {
                if (++e->listCursor > 7) {
                    e->listCursor = 7;
                    if (e->listTop < last) e->listTop++;
                }
            } else if (e->listCursor < e->listCount - 1) {
                e->listCursor++;
            }
        }
    }
    if (ScrollBar* bar = scrollBar(w))
        if (e->listTop != top) bar->setPos(bar, e->listTop);
    if (e->listTop + e->listCursor != entry) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        listCursorTo(e, w, 1);
        showListLines(e, w, 1);
        showListCard(e, w, 1);
        return;
    }
    if (pressed & CRDDEK_CONFIRM) {
        int32_t card = listEntry(e, e->listCursor);
        int16_t& at = deckCardsOf(e)[place(e)];
        SOUND.playSound(MENU_SOUND_ANSWER);
        // Owned count less spares is the number of copies already in this deck. With 6 owned and 2
        // spare, 4 are in the deck and a fifth is refused. Putting a card in its own place adds no
        // copy and is let through.
        if (card != at && *pcCardCountRef(card) - e->owned[card] >= MAX_COPIES) {
            t->setSubstate(t, 60);
            return;
        }
        // The reference points into the deck itself, so this is the whole exchange. The owned
        // count stays as it is, and the replaced card becomes a spare when the list is next built.
        at = (int16_t)card;
        // The colour totals are kept on the screen object and have to be counted again before the
        // deck panel shows them.
        e->screen->countKinds(e->screen);
        t->setSubstate(t, 25);
    } else if (pressed & CRDDEK_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 25);
    }
}

// Swaps the deck view for the list. The spares are built first, as the cursor check below reads
// them, and the deck's windows are hidden before its panel starts to shrink.
void openList(DeckEditor* e, Task** w) {
    auto& f = STCRDDEK_funcs;
    endStrip(w);
    STCRDDEK_buildCardList(e);
    f.startFade(&e->panels[PANEL_LIST], 1);
    // Keep the cursor on an entry of a list that may have shrunk.
    while (listEntry(e, e->listCursor) == 0 && (e->listTop > 0 || e->listCursor > 0)) {
        // Scrolls up first and only then moves the cursor up. In a list of 9, top 3 with cursor 7
        // means entry 10, so the top drops to 1 and entry 8 is chosen.
        if (--e->listTop < 0) {
            e->listTop = 0;
            if (e->listCursor > 0) e->listCursor--;
        }
    }
    e->cursorShown = 0;
    f.startFade(&e->panels[PANEL_DECK], 0);
    dropDetails(e);
    showEditorWindows(e, w, 0);
}

void stepEditor(DeckEditor* e, Task** w) {
    Task* t = &e->task;
    auto& f = STCRDDEK_funcs;
    PanelAnim* p = e->panels;
    switch (t->substate) {
        default:
            f.startFade(&p[PANEL_DECK], 1);
            t->setSubstate(t, 1);
            return;
        case 1:
            if (!f.updateFade(&p[PANEL_DECK])) return;
            e->blinkTime = 0;
            showEditorWindows(e, w, 1);
            // Built already here because choosePlace needs the number of spares to know whether
            // Confirm may open the list.
            STCRDDEK_buildCardList(e);
            if (!w[CRDDEK_WIN_CARDS])
                if (DeckCards* c = STCRDDEK_createDeckCards(e)) w[CRDDEK_WIN_CARDS] = &c->task;
            t->nextSubstate(t);
            return;
        case 2: {
            // Input waits until all pictures are loaded, so the deck can't change while the strip
            // is still reading it.
            Task* s = strip(w);
            // Without a strip (none could be made) the grid still takes input.
            if (s && s->state != 2) return;
            e->cursorShown = 1;
            t->setSubstate(t, CRDDEK_CHOOSING_PLACE);
            return;
        }
        case CRDDEK_CHOOSING_PLACE: choosePlace(e, w); return;
        case 10:
            e->cursorShown = 0;
            // The flag flips before the fade. When opening, the windows wait for the full panel in
            // substate 11; when closing, they are hidden at once and the empty panel shrinks.
            e->infoShown = 1 - e->infoShown;
            if (e->infoShown) {
                f.startFade(&p[PANEL_DETAILS], 1);
                t->setSubstate(t, 11);
                t->step = 0;
            } else {
                showEditorWindows(e, w, 1);
                f.startFade(&p[PANEL_DETAILS], 0);
                t->setSubstate(t, 11);
                // Set after the change of substate; it tells substate 11 that the windows have
                // already been dealt with.
                t->step = 1;
            }
            return;
        case 11:
            if (!f.updateFade(&p[PANEL_DETAILS])) return;
            if (t->step == 0) showEditorWindows(e, w, 1);
            e->cursorShown = 1;
            t->setSubstate(t, CRDDEK_CHOOSING_PLACE);
            return;
        case 20:
            openList(e, w);
            t->nextSubstate(t);
            return;
        case 21:
            // The list's fade was started in openList but is not moved on until the next substate,
            // so the deck closes completely before the list opens.
            if (f.updateFade(&p[PANEL_DECK])) t->nextSubstate(t);
            return;
        case 22:
            if (!f.updateFade(&p[PANEL_LIST])) return;
            showListLines(e, w, 1);
            f.startFade(&p[PANEL_LIST_CARD], 1);
            t->nextSubstate(t);
            return;
        case 23:
            if (!f.updateFade(&p[PANEL_LIST_CARD])) return;
            // This step is reached again after a refusal with the bar still there, so the slot is
            // checked to avoid a second one. Eight cards or fewer need no bar.
            if (e->listCount > 8 && !scrollBar(w))
                if (ScrollBar* bar = menuCreateScrollBar(&STCRDDEK_kit)) {
                    w[CRDDEK_WIN_SCROLL_BAR] = &bar->task;
                    bar->setX(bar, 293, 12);
                    bar->setRange(bar, 42, 143);
                    bar->setCount(bar, 8, e->listCount);
                    bar->setPos(bar, e->listTop);
                }
            listCursorTo(e, w, 1);
            showListCard(e, w, 1);
            t->nextSubstate(t);
            return;
        case CRDDEK_CHOOSING_CARD: chooseCard(e, w); return;
        case 25:
            f.startFade(&p[PANEL_LIST], 0);
            showListLines(e, w, 0);
            f.startFade(&p[PANEL_LIST_CARD], 0);
            showListCard(e, w, 0);
            listCursorTo(e, w, 0);
            // The bar depends on the length of the list, so it is made anew each time rather than
            // kept.
            if (ScrollBar* bar = scrollBar(w)) bar->task.setState(&bar->task, TASK_DESTROY);
            t->nextSubstate(t);
            return;
        case 26:
            f.updateFade(&p[PANEL_LIST]);
            // Both panels began closing in the same step with the same duration, so waiting for
            // one is enough.
            if (!f.updateFade(&p[PANEL_LIST_CARD])) return;
            // Each visit to the list begins at its first card. The reset waits until the panels
            // are closed, since drawing still uses these values.
            e->listCursor = 0;
            e->listTop = 0;
            t->setSubstate(t, 0);
            return;
        case 30:
            endStrip(w);
            STCRDDEK_buildCardList(e);
            t->setSubstate(t, 31);
            f.startFade(&p[PANEL_DECK], 0);
            e->cursorShown = 0;
            p[PANEL_DETAILS].level = 0;
            e->infoShown = 0;
            showEditorWindows(e, w, 0);
            return;
        case 31:
            if (f.updateFade(&p[PANEL_LIST_CARD])) t->nextSubstate(t);
            return;
        case 32:
            // The strip was ended at substate 30, so no pictures of the old order are left when
            // the deck opens again.
            STCRDDEK_sortDeck(e);
            t->setSubstate(t, 0);
            return;
        case 50:
            endStrip(w);
            e->cursorShown = 0;
            f.startFade(&p[PANEL_DECK], 0);
            dropDetails(e);
            showEditorWindows(e, w, 0);
            t->nextSubstate(t);
            return;
        case 51:
            // Once this is set, updateEditor neither draws nor steps the editor again.
            if (f.updateFade(&p[PANEL_DECK])) t->state = TASK_DESTROY;
            return;
        case 60:
            freezeCursor(w, 1);
            f.startFade(&p[PANEL_MESSAGE], 1);
            t->nextSubstate(t);
            return;
        case 61:
            if (!f.updateFade(&p[PANEL_MESSAGE])) return;
            cardWinSay(w, CRDDEK_WIN_MESSAGE, CRDDEK_TEXT_BASE, 30);
            t->nextSubstate(t);
            return;
        case CRDDEK_REFUSED:
            if (!(PAD.getPressed(0) & CRDDEK_CONFIRM)) return;
            SOUND.playSound(MENU_SOUND_CONFIRM);
            cardWinHide(w, CRDDEK_WIN_MESSAGE);
            f.startFade(&p[PANEL_MESSAGE], 0);
            t->nextSubstate(t);
            return;
        case 63:
            if (!f.updateFade(&p[PANEL_MESSAGE])) return;
            freezeCursor(w, 0);
            // Goes back to 23 rather than to choosing, so the list cursor and card panel are set
            // up again. The list stays as it was, because the deck has not changed.
            t->setSubstate(t, 23);
            return;
    }
}

// Opens a panel along one axis, with 4096 as full size. Deck and message grow in height, the
// others in width, and the pivot is the point that stays still. Callers must set the scale back to
// 4096 afterwards.
void scaleBy(SpriteDrawer* d, const PanelAnim& p, int32_t px, int32_t py, int32_t vertical) {
    int32_t level = p.level < PANEL_LEVEL_MAX ? p.level : 4096;
    if (vertical)
        d->setScale(4096, level, 4096);
    else
        d->setScale(level, 4096, 4096);
    d->setPivot(px, py);
}

// A card panel's frames: the colour frame, its border, and the text or the
// AP and HP plate.
void drawCardPanel(SpriteDrawer* d, const uint8_t* sheet, int32_t card, int32_t y, int32_t plateY) {
    const CardImage* image = deckCard(card);
    if (!image) return;
    int32_t kind = deckCards(5)->getKind();
    // Looking up the card may have made the card drawer current, so the sprite drawer is bound
    // again before its frames.
    d->bind(d);
    // Option cards pick the frame by kind and creature cards by colour: kind 1 gives frame 18, a
    // creature of colour 1 gives frame 20.
    d->draw(sheet, kind != 0 ? 17 + kind : 19 + image->color, 259, y + 2);
    d->draw(sheet, 13, 252, y);
    if (kind != 0 || cardShowsText(card))
        d->draw(sheet, 11, 74, plateY);
    else
        d->draw(sheet, 12, 199, plateY);
}

void drawList(DeckEditor* e, SpriteDrawer* d, const uint8_t* sheet) {
    // The colour marks wait for the fully open panel, as the line texts do, so neither shows while
    // it is still growing.
    if (e->panels[PANEL_LIST].level >= PANEL_LEVEL_MAX)
        for (int32_t i = 0; i < CRDDEK_LINES; i++) {
            int32_t c = listEntry(e, i);
            const CardImage* image = c ? deckCard(c) : nullptr;
            if (!image) continue;
            int32_t kind = deckCards(5)->getKind();
            d->bind(d);
            if (kind != 0) {
                // Option cards share frame 75 and take their colour from the palette row: colour 3
                // uses row 2, and colour 0 stays on row 0. Creature cards have a frame per colour
                // instead, so colour 3 is frame 78.
                d->setClutRow(image->color > 0 ? image->color - 1 : 0);
                d->draw(sheet, 75, 148, 39 + 14 * i);
                // The row stays on the drawer, so it is put back before the border and the next
                // line are drawn.
                d->setClutRow(0);
            } else {
                d->draw(sheet, 75 + image->color, 148, 39 + 14 * i);
            }
            d->draw(sheet, 49, 148, 39 + 14 * i);
        }
    if (e->listCount > 8) {
        // The arrows switch on or off when more than 8 units of time have passed, so their pace
        // does not depend on how often this is called.
        if (cardNow() - e->arrowTime > 8) {
            e->arrowTime = cardNow();
            e->arrowsShown = !e->arrowsShown;
        }
        if (e->arrowsShown) {
            if (e->listTop > 0) d->draw(sheet, 69, 294, 34);
            // Each arrow shows only if there are cards in its direction. With 20 cards the lower
            // one goes away at top 12.
            if (e->listTop < e->listCount - 8) d->draw(sheet, 70, 294, 143);
        }
    }
    d->draw(sheet, 63, 129, 30);
}

// Draws from the panel levels alone, so a panel still closing is drawn although its windows are
// already hidden. Depth is chosen per group: 4 for cursor and details, 6 for deck and list, 3 for
// the message.
void drawEditor(DeckEditor* e) {
    const uint8_t* sheet = deckSheet();
    const PanelAnim* p = e->panels;
    int32_t card = deckCardsOf(e)[place(e)];
    SpriteDrawer* d = deckDrawer(4);
    if (e->cursorShown) {
        if (cardNow() - e->cursorTime > 4) {
            e->cursorTime = cardNow();
            // Six steps match the colour table 0, 1, 2, 3, 2, 1, so the cursor's colour rises and
            // falls without a jump. Changing the table's length means changing this number.
            e->cursorFrame = (e->cursorFrame + 1) % 6;
        }
        d->setClutRow(STCRDDEK_cursorCluts[e->cursorFrame]);
        d->draw(sheet, 67, 16 + 32 * e->column, 58 + 32 * e->row);
        d->setClutRow(0);
    }
    if (p[PANEL_DETAILS].level > 0) {
        scaleBy(d, p[PANEL_DETAILS], 320, 37, 0);
        drawCardPanel(d, sheet, card, 34, 18);
        d->setScale(4096, 4096, 4096);
    }
    d = deckDrawer(6);
    if (p[PANEL_DECK].level > 0) {
        scaleBy(d, p[PANEL_DECK], 160, 116, 1);
        d->draw(sheet, 64, 16, 21);
    }
    if (p[PANEL_LIST].level > 0) {
        scaleBy(d, p[PANEL_LIST], 320, 92, 0);
        drawList(e, d, sheet);
    }
    if (p[PANEL_LIST_CARD].level > 0) {
        scaleBy(d, p[PANEL_LIST_CARD], 320, 168, 0);
        // With no card on the line this draws nothing, and only the panel's own frame below
        // appears.
        drawCardPanel(d, sheet, listEntry(e, e->listCursor), 157, 179);
        d->draw(sheet, 10, 130, 157);
    }
    d->setScale(4096, 4096, 4096);
    if (p[PANEL_MESSAGE].level > 0) {
        d = deckDrawer(3);
        scaleBy(d, p[PANEL_MESSAGE], 0, 120, 1);
        d->draw(sheet, 54, 0, 100);
        d->setScale(4096, 4096, 4096);
    }
}

}  // namespace

DeckEditor* STCRDDEK_createEditor(DeckScreen* screen, int32_t deck) {
    DeckEditor* e = (DeckEditor*)createTask(STCRDDEK_updateEditor, (int32_t)sizeof(DeckEditor),
                                            CRDDEK_EDITOR_CHILDREN * (int32_t)sizeof(Task*));
    if (!e) return nullptr;
    e->screen = screen;
    e->layer = MENU_LAYER;
    e->depth = 6;
    // A deck number out of range is brought to the nearest deck, as it is used as an index from
    // here on without another check.
    e->deck = deck < 0 ? 0 : deck >= CRDDEK_DECKS ? CRDDEK_DECKS - 1 : deck;
    return e;
}

void STCRDDEK_updateEditor(Task* task, Task** children) {
    DeckEditor* e = (DeckEditor*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        createWindows(e, children);
        // The durations must be set before the first step, which starts fading the deck panel on
        // the next update.
        for (PanelAnim& p : e->panels) p.duration = CRDDEK_PANEL_FRAMES;
        return;
    }
    if (task->state != TASK_RUNNING) return;
    stepEditor(e, children);
    e->blinkTime += GFX.funcs.getFrameTime();
    // Subtracting rather than clearing keeps the time left over: 123 becomes 3, so the blinking
    // stays even when frames are long.
    if (e->blinkTime > HINT_PERIOD) e->blinkTime -= HINT_PERIOD;
    if (task->state == TASK_RUNNING) drawEditor(e);
}

// Works out the spares as the owned count less the copies in this deck: 3 owned with 2 in the deck
// leave 1. Card numbers past the total get 0, so both arrays are fully written on each call.
void STCRDDEK_buildCardList(DeckEditor* e) {
    int32_t total = cardTotal();
    for (int32_t c = 0; c < CRDDEK_CARDS_MAX; c++) {
        e->list[c] = 0;
        e->owned[c] = c < total ? *pcCardCountRef(c) : 0;
    }
    // Numbers a save holds outside the cards are neither counted nor offered.
    for (int32_t i = 0; i < CRDDEK_PLACES; i++) {
        int32_t card = deckCardsOf(e)[i];
        if (card >= 0 && card < total) e->owned[card]--;
    }
    e->listCount = 0;
    // Starts at 1 because 0 marks an empty line. Going by card number also puts the list in
    // ascending order. If the deck holds more copies than are owned the count is negative, and the
    // card is not offered.
    for (int32_t c = 1; c < total; c++)
        if (e->owned[c] > 0) e->list[e->listCount++] = (int16_t)c;
}

// Sorts the deck itself by ascending card number, comparing each place with those after it and
// swapping at once. Equal cards are left alone. After each pass of the outer loop place i holds
// the smallest card of the rest.
void STCRDDEK_sortDeck(DeckEditor* e) {
    int16_t* cards = deckCardsOf(e);
    for (int32_t i = 0; i < CRDDEK_PLACES - 1; i++)
        for (int32_t j = i + 1; j < CRDDEK_PLACES; j++)
            if (cards[i] > cards[j]) {
                int16_t c = cards[i];
                cards[i] = cards[j];
                cards[j] = c;
            }
}
