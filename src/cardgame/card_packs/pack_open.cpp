// Opening card packs: a paged list of the held packs with their counts; the
// chosen pack is used up and its six slots each give a random candidate,
// added to the player's cards at once and shown in the icon grid, where each
// card's details can be looked at before going back to the list.
#include "cardgame/card_panel.h"
#include "cardgame/card_shop.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/items.h"
#include "engine/pad.h"
#include "engine/random.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_boxes.h"
#include "pc/ext_tables.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/state_scope.h"

namespace {

// Runs the dialog as a task whose substate is the current step: the list fades in, choosePack
// takes input, openPack draws the cards and starts the grid, browseCards shows their details, and
// backToList leads to the list again or ends the task. On each running update runPackOpen moves
// the steps and sets the window texts, then drawPackOpen draws the panels from the same fades,
// cursor and card. Windows, cursor and grid sit in the task's child slots, any of which may be
// empty. gRowsInstalled tells openPack whether a pack has its own candidates.
enum { FADE_LIST, FADE_PACK, FADE_HELP, FADE_CARD };
enum { LINES = CRDSHP_PACK_LINES };

// The six set rows are pack 0's, which are built in; the others start false until they are
// installed.
bool gRowsInstalled[CRDSHP_CANDIDATE_ROWS] = {true, true, true, true, true, true};
// A pack without rows is said once for the rows installed; rows installed or
// cleared anew say it again.
bool gMissingRowsSaid = false;

Cursor* openCursor(Task** w) { return (Cursor*)w[CRDSHP_OPEN_CURSOR]; }

void createWindows(CardPackOpen* o, Task** w) {
    struct Place {
        int32_t slot, x, y;
    };
    const Place places[] = {
        {CRDSHP_OPEN_PAGE, 146, 117},         {CRDSHP_OPEN_SLASH, 147, 117},      {CRDSHP_OPEN_PAGES, 166, 117},
        {CRDSHP_OPEN_PREV, 45, 113},          {CRDSHP_OPEN_NEXT, 258, 113},       {CRDSHP_OPEN_NAME, 143, 138},
        {CRDSHP_OPEN_COUNT_LABEL, 267, 138},  {CRDSHP_OPEN_COUNT, 289, 138},      {CRDSHP_OPEN_HELP, 20, 194},
        {CRDSHP_OPEN_HELP + 1, 20, 208},      {CRDSHP_OPEN_CARD_NAME, 136, 128},  {CRDSHP_OPEN_POINTS_LABEL, 277, 128},
        {CRDSHP_OPEN_POINTS, 294, 128},       {CRDSHP_OPEN_CARD_COUNT_LABEL, 277, 166},
        {CRDSHP_OPEN_CARD_COUNT, 300, 166},   {CRDSHP_OPEN_CARD_TEXT, 80, 151},   {CRDSHP_OPEN_AP_LABEL, 206, 151},
        {CRDSHP_OPEN_AP, 240, 151},           {CRDSHP_OPEN_HP_LABEL, 206, 164},   {CRDSHP_OPEN_HP, 240, 164},
    };
    auto make = [&](int32_t slot, int32_t x, int32_t y) {
        // A filled slot is kept, so nothing is made twice; a failed creation just leaves the slot
        // empty.
        if (w[slot]) return;
        TextWindow* t = createTextWindow((int16_t)o->layer, 1, (int16_t)x, (int16_t)y);
        if (!t) return;
        // Windows start hidden because their texts may appear only once the panel behind them has
        // opened.
        t->setVisible(t, 0);
        w[slot] = &t->task;
    };
    for (int32_t i = 0; i < LINES; i++) make(CRDSHP_OPEN_PACKS + i, 55 + 131 * (i % 2), 57 + 14 * (i / 2));
    for (const Place& p : places) make(p.slot, p.x, p.y);
    if (!w[CRDSHP_OPEN_CURSOR])
        if (Cursor* c = createCursor((int16_t)o->layer, 5, 29, 57)) {
            c->setVisible(c, 0);
            w[CRDSHP_OPEN_CURSOR] = &c->task;
        }
}

void cursorTo(CardPackOpen* o, Task** w, int32_t visible) {
    if (Cursor* c = openCursor(w)) {
        // The cursor counts through the whole list, not the page. LINES + 3 gives 160, 71, the
        // right column of the second row; taking the column from the whole index needs an even
        // LINES.
        c->setPos(c, 29 + 131 * (o->cursor % 2), 57 + 14 * ((o->cursor % LINES) / 2));
        c->setVisible(c, visible);
    }
}

// Gives 0 for an index outside the list, which callers take as no pack.
int32_t packAt(const CardPackOpen* o, int32_t k) { return k >= 0 && k < o->packCount ? o->packs[k] : 0; }

void showPackPage(CardPackOpen* o, Task** w, int32_t show) {
    if (!show) {
        for (int32_t i = 0; i < LINES; i++) cardWinHide(w, CRDSHP_OPEN_PACKS + i);
        const int32_t slots[] = {CRDSHP_OPEN_PAGE, CRDSHP_OPEN_SLASH, CRDSHP_OPEN_PAGES, CRDSHP_OPEN_PREV,
                                 CRDSHP_OPEN_NEXT};
        for (int32_t s : slots) cardWinHide(w, s);
        return;
    }
    for (int32_t i = 0; i < LINES; i++) {
        int32_t item = packAt(o, LINES * o->page + i);
        if (item)
            cardWinSay(w, CRDSHP_OPEN_PACKS + i, CRDSHP_ITEM_NAME_BASE, item);
        else
            cardWinHide(w, CRDSHP_OPEN_PACKS + i);
    }
    cardWinNumber(w, CRDSHP_OPEN_PAGE, o->page + 1);
    cardWinNumber(w, CRDSHP_OPEN_PAGES, o->pages);
    cardWinSay(w, CRDSHP_OPEN_SLASH, CRDSHP_TEXT_BASE, 9);
    // With one page the arrow texts are left alone. They are already hidden then, as step 10 hides
    // the whole page before an opening can shorten the list.
    if (o->pages < 2) return;
    if (o->page > 0)
        cardWinSay(w, CRDSHP_OPEN_PREV, CRDSHP_TEXT_BASE, 10);
    else
        cardWinHide(w, CRDSHP_OPEN_PREV);
    if (o->page < o->pages - 1)
        cardWinSay(w, CRDSHP_OPEN_NEXT, CRDSHP_TEXT_BASE, 11);
    else
        cardWinHide(w, CRDSHP_OPEN_NEXT);
}

void showPack(CardPackOpen* o, Task** w, int32_t show) {
    if (!show) {
        const int32_t slots[] = {CRDSHP_OPEN_NAME, CRDSHP_OPEN_COUNT_LABEL, CRDSHP_OPEN_COUNT, CRDSHP_OPEN_HELP,
                                 CRDSHP_OPEN_HELP + 1};
        for (int32_t s : slots) cardWinHide(w, s);
        return;
    }
    int32_t item = packAt(o, o->cursor);
    cardWinSay(w, CRDSHP_OPEN_NAME, CRDSHP_ITEM_NAME_BASE, item);
    cardWinSay(w, CRDSHP_OPEN_COUNT_LABEL, CRDSHP_TEXT_BASE, 8);
    cardWinNumber(w, CRDSHP_OPEN_COUNT, *pcItemCountRef(item));
    cardWinSay(w, CRDSHP_OPEN_HELP, CRDSHP_TEXT_BASE, 15);
    cardWinSay(w, CRDSHP_OPEN_HELP + 1, CRDSHP_TEXT_BASE, 4);
}

void showPackCard(CardPackOpen* o, Task** w, int32_t show) {
    int32_t card = o->cards[o->card];
    // Hiding, an unseen card and a card without a picture all end the same way, with every detail
    // window hidden.
    const CardImage* image = show && *pcCardSeenRef(card) ? cshopCard(card) : nullptr;
    if (!image) {
        // Relies on the slot numbers from CARD_NAME to HP being consecutive, as does the shorter
        // loop from AP_LABEL below.
        for (int32_t s = CRDSHP_OPEN_CARD_NAME; s <= CRDSHP_OPEN_HP; s++) cardWinHide(w, s);
        return;
    }
    int32_t kind = cshopCards(o->depth)->getKind();
    cardWinSay(w, CRDSHP_OPEN_CARD_NAME, CRDSHP_NAME_BASE, card);
    cardWinSay(w, CRDSHP_OPEN_CARD_COUNT_LABEL, CRDSHP_TEXT_BASE, 8);
    cardWinNumber(w, CRDSHP_OPEN_CARD_COUNT, *pcCardCountRef(card));
    if (kind != 0) {
        cardWinHide(w, CRDSHP_OPEN_POINTS_LABEL);
        cardWinHide(w, CRDSHP_OPEN_POINTS);
    } else {
        cardWinSay(w, CRDSHP_OPEN_POINTS_LABEL, CRDSHP_TEXT_BASE, 8);
        cardWinNumber(w, CRDSHP_OPEN_POINTS, image->points);
    }
    // Either the text or AP and HP is shown, not both. drawPackOpen picks the backing sprite with
    // the same test, so change the two together.
    if (kind != 0 || cardShowsText(card)) {
        cardWinSay(w, CRDSHP_OPEN_CARD_TEXT, CRDSHP_CARD_TEXT_BASE, card);
        for (int32_t s = CRDSHP_OPEN_AP_LABEL; s <= CRDSHP_OPEN_HP; s++) cardWinHide(w, s);
    } else {
        cardWinHide(w, CRDSHP_OPEN_CARD_TEXT);
        cardWinSay(w, CRDSHP_OPEN_AP_LABEL, CRDSHP_TEXT_BASE, 17);
        cardWinNumber(w, CRDSHP_OPEN_AP, image->ap);
        cardWinSay(w, CRDSHP_OPEN_HP_LABEL, CRDSHP_TEXT_BASE, 18);
        cardWinNumber(w, CRDSHP_OPEN_HP, image->hp);
    }
}

void choosePack(CardPackOpen* o, Task** w) {
    Task* t = &o->task;
    // Held buttons repeat for moving the cursor, while paging, confirm and cancel need a fresh
    // press.
    uint16_t pressed = PAD.getPressed(0), held = PAD.getHeld(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t page = o->page;
    // Each shoulder button is ignored while the other is held, so pressing both doesn't flip pages
    // back and forth.
    if ((pressed & CRDSHP_L1) && !(held & CRDSHP_R1)) {
        if (o->page > 0) o->page--;
    } else if ((pressed & CRDSHP_R1) && !(held & CRDSHP_L1)) {
        if (o->page < o->pages - 1) o->page++;
    }
    if (o->page != page) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        // A new page starts on its first pack, and the return drops any other input of this call.
        o->cursor = LINES * o->page;
        cursorTo(o, w, 1);
        showPackPage(o, w, 1);
        showPack(o, w, 1);
        return;
    }
    int32_t first = LINES * o->page, last = LINES * o->page + LINES - 1, cursor = o->cursor;
    // The last page may be partly filled, so the cursor stops at the last pack.
    if (last > o->packCount - 1) last = o->packCount - 1;
    // A move past the edge is cut to the first or last pack, even if that changes column: with
    // five packs on one page, down from 3 aims at 5 and lands on 4.
    if (moved & CRDSHP_UP)
        o->cursor = o->cursor - 2 < first ? first : o->cursor - 2;
    else if (moved & CRDSHP_DOWN)
        o->cursor = o->cursor + 2 > last ? last : o->cursor + 2;
    // Tested apart from up and down, so a diagonal press moves both ways in one call.
    if (moved & CRDSHP_LEFT)
        o->cursor = o->cursor - 1 < first ? first : o->cursor - 1;
    else if (moved & CRDSHP_RIGHT)
        o->cursor = o->cursor + 1 > last ? last : o->cursor + 1;
    // A move uses up the call, so a confirm pressed with it can't open a pack whose details were
    // not yet shown.
    if (o->cursor != cursor) {
        SOUND.playSound(MENU_SOUND_CURSOR);
        cursorTo(o, w, 1);
        showPack(o, w, 1);
        return;
    }
    if (pressed & CRDSHP_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        t->setSubstate(t, 10);
    } else if (pressed & CRDSHP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 50);
        // Substate 50 reads step to choose the way out: 0 closes the dialog, 1 goes back to the
        // list.
        t->step = 0;
    }
}

void browseCards(CardPackOpen* o, Task** w) {
    Task* t = &o->task;
    uint16_t pressed = PAD.getPressed(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t card = o->card;
    if (moved & CRDSHP_LEFT) {
        if (o->card > 0) o->card--;
    } else if (moved & CRDSHP_RIGHT) {
        if (o->card < CRDSHP_PACK_SLOTS - 1) o->card++;
    }
    // At either end of the row the card stays the same, so there is no sound and no new text.
    if (o->card != card) {
        SOUND.playSound(MENU_SOUND_MOVE);
        showPackCard(o, w, 1);
    }
    if (pressed & CRDSHP_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        t->setSubstate(t, 50);
        // The glow goes out at once, before the card panel starts to close.
        o->glowShown = 0;
        t->step = 1;
    }
}

// After a pack: the list again, the cursor kept on a held pack; when none is
// left the dialog ends.
void backToList(CardPackOpen* o) {
    // Item and page limits are taken before the list is rebuilt, as afterwards the same index may
    // hold another pack.
    int32_t last = LINES * (o->page + 1) - 1, item = packAt(o, o->cursor), first = LINES * o->page;
    STCRDSHP_listPacks(o);
    if (last > o->packCount - 1) last = o->packCount - 1;
    // Copies are left, so the cursor stays where it is.
    if (*pcItemCountRef(item) > 0) return;
    // The pack is used up but a later one has moved into its place, so the cursor can stay.
    if (packAt(o, o->cursor) != 0) return;
    // The used pack was the last in the list; step back one, and stop if that is still on this
    // page.
    if (--o->cursor >= first) return;
    if (--o->page >= 0) {
        // With LINES + 1 packs, using up the one on page 1 leaves LINES. The cursor drops below
        // that page, the page becomes 0, and last, already cut to the new count, puts the cursor
        // on LINES - 1.
        o->cursor = last;
    } else {
        o->page = 0;
        o->cursor = 0;
        o->task.state = TASK_DESTROY;
    }
}

void runPackOpen(CardPackOpen* o, Task** w) {
    Task* t = &o->task;
    auto& f = STCRDSHP_funcs;
    PanelAnim* fades = o->fades;
    switch (t->substate) {
        default:
            f.startFade(&fades[FADE_LIST], 1);
            t->setSubstate(t, 1);
            return;
        case 1:
            // Texts wait for the fade to finish, since the windows don't scale with the panel.
            if (!f.updateFade(&fades[FADE_LIST])) return;
            showPackPage(o, w, 1);
            f.startFade(&fades[FADE_PACK], 1);
            f.startFade(&fades[FADE_HELP], 1);
            t->nextSubstate(t);
            return;
        case 2:
            // Both fades must be stepped on each call, though only the pack panel's is waited for;
            // all fades are given the same duration.
            f.updateFade(&fades[FADE_HELP]);
            if (!f.updateFade(&fades[FADE_PACK])) return;
            showPack(o, w, 1);
            cursorTo(o, w, 1);
            t->nextSubstate(t);
            return;
        // The substate after this one has to be CRDSHP_PACK_CHOOSING, just as the one after 12 has
        // to be CRDSHP_PACK_BROWSING.
        case 3: t->nextSubstate(t); return;
        case CRDSHP_PACK_CHOOSING: choosePack(o, w); return;
        case 10:
            f.startFade(&fades[FADE_LIST], 0);
            f.startFade(&fades[FADE_PACK], 0);
            showPackPage(o, w, 0);
            showPack(o, w, 0);
            cursorTo(o, w, 0);
            // Must come after showPack, which has just hidden both help lines; the help panel
            // itself stays open with the new text.
            cardWinSay(w, CRDSHP_OPEN_HELP, CRDSHP_TEXT_BASE, 16);
            cardWinSay(w, CRDSHP_OPEN_HELP + 1, CRDSHP_TEXT_BASE, 4);
            t->substate = 11;
            return;
        case 11:
            f.updateFade(&fades[FADE_LIST]);
            // openPack may return without opening anything when an old grid is still there. The
            // substate then stays 11 and the next call tries again.
            if (f.updateFade(&fades[FADE_PACK])) STCRDSHP_openPack(o, w);
            return;
        case 12: {
            if (!f.updateFade(&fades[FADE_CARD])) return;
            showPackCard(o, w, 1);
            Task* g = w[CRDSHP_OPEN_GRID];
            // State 1 means the grid has finished turning its cards in. Browsing waits for it, or
            // goes straight on when no grid could be made.
            if (!g || g->state == 1) {
                o->glowShown = 1;
                t->nextSubstate(t);
            }
            return;
        }
        case CRDSHP_PACK_BROWSING: browseCards(o, w); return;
        case 50:
            f.startFade(&fades[FADE_HELP], 0);
            cardWinHide(w, CRDSHP_OPEN_HELP);
            cardWinHide(w, CRDSHP_OPEN_HELP + 1);
            t->substate = t->step == 0 ? 55 : 51;
            return;
        case 51:
            if (!f.updateFade(&fades[FADE_HELP])) return;
            f.startFade(&fades[FADE_CARD], 0);
            showPackCard(o, w, 0);
            // hide takes effect only in the grid's state 1, which step 12 has already waited for.
            if (CardPackGrid* g = (CardPackGrid*)w[CRDSHP_OPEN_GRID]) g->hide(g);
            t->nextSubstate(t);
            return;
        case 52:
            // The end of the fade or an empty grid slot is enough to go on, so a grid may still be
            // taking its pictures away; openPack deals with such a leftover.
            if (!f.updateFade(&fades[FADE_CARD]) && w[CRDSHP_OPEN_GRID]) return;
            backToList(o);
            // backToList may have ended the task, and setting a substate is only for a dialog that
            // goes on. Substate 0 fades the list in afresh.
            if (t->state != TASK_DESTROY) t->setSubstate(t, 0);
            return;
        case 55:
            if (!f.updateFade(&fades[FADE_HELP])) return;
            f.startFade(&fades[FADE_LIST], 0);
            f.startFade(&fades[FADE_PACK], 0);
            showPackPage(o, w, 0);
            showPack(o, w, 0);
            cursorTo(o, w, 0);
            t->nextSubstate(t);
            return;
        case 56:
            f.updateFade(&fades[FADE_LIST]);
            if (f.updateFade(&fades[FADE_PACK])) t->substate = 60;
            return;
        case 60: t->state = TASK_DESTROY; return;
    }
}

void scaleBy(SpriteDrawer* d, const PanelAnim& p, int32_t px, int32_t py, int32_t vertical) {
    // Below the maximum, the level itself is the scale, with 4096 as full size: 1024 draws a
    // quarter of the height or width. Callers set the scale back to 4096 after drawing.
    int32_t level = p.level < PANEL_LEVEL_MAX ? p.level : 4096;
    if (vertical)
        d->setScale(4096, level, 4096);
    else
        d->setScale(level, 4096, 4096);
    d->setPivot(px, py);
}

// An item's icon from the font's resident sheet: its frame is the item's
// category.
void drawIcon(int32_t item, int32_t x, int32_t y, int32_t depth) {
    const uint8_t* sheet = FILE_CACHE.getEntry(fileEntryKey(FONT_SHEET_FILE, 0));
    if (!sheet) return;
    SpriteDrawer* d = cshopDrawer(depth);
    d->setTexture(320, 0);
    d->draw(sheet, ITEM_FUNCS.getCategory(item), x, y);
}

void drawList(CardPackOpen* o, const uint8_t* sheet) {
    for (int32_t i = 0; i < LINES; i++) {
        int32_t k = LINES * o->page + i, item = packAt(o, k);
        // Packs are listed without gaps, so the first empty line ends the page.
        if (item < 1) break;
        int32_t x = 40 + 131 * (i % 2), y = 57 + 14 * (i / 2);
        drawIcon(item, x, y, o->depth);
        cshopDrawer(o->depth)->draw(sheet, 49, x, y);
    }
    if (o->pages > 1) {
        if (cardNow() - o->arrowTime > 10) {
            o->arrowTime = cardNow();
            // Steps through palette rows 0 to 3 and round again, moving on when more than 10 ticks
            // of cardNow have passed.
            o->arrowFrame = (o->arrowFrame + 1) % 4;
        }
        SpriteDrawer* d = cshopDrawer(o->depth);
        d->setClutRow(o->arrowFrame);
        if (o->page > 0) d->draw(sheet, 72, 30, 116);
        if (o->page < o->pages - 1) d->draw(sheet, 71, 253, 116);
        d->setClutRow(0);
    }
}

void drawPackOpen(CardPackOpen* o) {
    const uint8_t* sheet = cshopSheet();
    const PanelAnim* fades = o->fades;
    if (fades[FADE_LIST].level > 0) {
        // The contents are drawn at fixed places without scaling, so they wait until the panel is
        // fully open.
        if (fades[FADE_LIST].level >= PANEL_LEVEL_MAX) drawList(o, sheet);
        SpriteDrawer* d = cshopDrawer(o->depth);
        scaleBy(d, fades[FADE_LIST], 160, 92, 1);
        d->draw(sheet, 43, 0, 50);
        d->setScale(4096, 4096, 4096);
    }
    if (fades[FADE_PACK].level > 0) {
        if (fades[FADE_PACK].level >= PANEL_LEVEL_MAX) drawIcon(packAt(o, o->cursor), 128, 138, o->depth);
        SpriteDrawer* d = cshopDrawer(o->depth);
        scaleBy(d, fades[FADE_PACK], 320, 143, 0);
        d->draw(sheet, 46, 121, 131);
        d->setScale(4096, 4096, 4096);
    }
    if (fades[FADE_HELP].level > 0) {
        SpriteDrawer* d = cshopDrawer(o->depth);
        scaleBy(d, fades[FADE_HELP], 160, 207, 1);
        d->draw(sheet, 42, 0, 189);
        d->setScale(4096, 4096, 4096);
    }
    if (fades[FADE_CARD].level > 0) {
        int32_t card = o->cards[o->card];
        const CardImage* image = cshopCard(card);
        int32_t kind = image ? cshopCards(o->depth)->getKind() : 0;
        SpriteDrawer* d = cshopDrawer(o->depth);
        scaleBy(d, fades[FADE_CARD], 320, 135, 0);
        // Kinds 1 and 2 have sprites of their own; otherwise the color picks one, so color 1 gives
        // sprite 20.
        if (image) d->draw(sheet, kind == 1 ? 18 : kind == 2 ? 19 : 19 + image->color, 259, 126);
        d->draw(sheet, 13, 252, 124);
        d->draw(sheet, 10, 130, 124);
        // The pivot moves to the middle line of each panel, so that each opens from its own right
        // edge.
        scaleBy(d, fades[FADE_CARD], 320, 175, 0);
        d->draw(sheet, 16, 259, 164);
        d->draw(sheet, 13, 252, 162);
        scaleBy(d, fades[FADE_CARD], 320, 165, 0);
        if (!image || kind != 0 || cardShowsText(card))
            d->draw(sheet, 11, 74, 146);
        else
            d->draw(sheet, 12, 199, 146);
        d->setScale(4096, 4096, 4096);
    }
    if (o->glowShown) {
        if (cardNow() - o->glowTime > 4) {
            o->glowTime = cardNow();
            // Runs 0 to 5 and round again, so the index always fits the six entries of
            // STCRDSHP_glowRows.
            o->glowFrame = (o->glowFrame + 1) % 6;
        }
        SpriteDrawer* d = cshopDrawer(4);
        d->setClutRow(STCRDSHP_glowRows[o->glowFrame]);
        // Uses the grid's column width of 42: card 5 glows at x 246, over the last picture.
        d->draw(sheet, 7, 36 + 42 * o->card, 68);
        d->setClutRow(0);
    }
}

// The disc's rows are part of the shop's data as every visit starts it, so a
// mod's patch of them is undone on the next entry before it applies again.
void keepSlots() { stateScopeKeep(STCRDSHP_slotCards, sizeof STCRDSHP_slotCards); }

}  // namespace

void STCRDSHP_installPackSlots(const int32_t (*rows)[CRDSHP_CANDIDATES], int32_t first, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        int32_t r = first + i;
        // A row outside the table is skipped and the rest still go in.
        if (r < 0 || r >= CRDSHP_CANDIDATE_ROWS) continue;
        for (int32_t c = 0; c < CRDSHP_CANDIDATES; c++) STCRDSHP_slotCards[r][c] = rows[i][c];
        // Rows are marked one by one, but openPack looks at just the first of a pack's six, so
        // install packs whole.
        gRowsInstalled[r] = true;
    }
    gMissingRowsSaid = false;
    keepSlots();
}

void STCRDSHP_clearPackSlots() {
    // Starts after pack 0's six rows, which must stay because packs without rows draw from them.
    for (int32_t r = CRDSHP_PACK_SLOTS; r < CRDSHP_CANDIDATE_ROWS; r++) {
        for (int32_t& c : STCRDSHP_slotCards[r]) c = 0;
        gRowsInstalled[r] = false;
    }
    gMissingRowsSaid = false;
    keepSlots();
}

int32_t STCRDSHP_packSlotsInstalled() {
    for (bool b : gRowsInstalled)
        if (!b) return 0;
    return 1;
}

Task* STCRDSHP_createPackOpen(CardShop* shop) {
    // The extra bytes are the child slots, one pointer for each window, the cursor and the grid.
    CardPackOpen* o = (CardPackOpen*)createTask(STCRDSHP_updatePackOpen, (int32_t)sizeof(CardPackOpen),
                                                CRDSHP_OPEN_CHILDREN * (int32_t)sizeof(Task*));
    if (!o) return nullptr;
    o->layer = MENU_LAYER;
    o->depth = 6;
    o->shop = shop;
    return &o->task;
}

void STCRDSHP_updatePackOpen(Task* task, Task** children) {
    CardPackOpen* o = (CardPackOpen*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        createWindows(o, children);
        // Durations are set on the first update, before runPackOpen can start any fade.
        for (PanelAnim& f : o->fades) f.duration = CRDSHP_PANEL_FRAMES;
        STCRDSHP_listPacks(o);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    runPackOpen(o, children);
    // A step may have ended the task, so the state is tested again before drawing.
    if (task->state == TASK_RUNNING) drawPackOpen(o);
}

void STCRDSHP_listPacks(CardPackOpen* o) {
    int32_t n = ITEM_FUNCS.list(1, o->items);
    if (n > ITEM_LIST_MAX) n = ITEM_LIST_MAX;
    o->packCount = 0;
    for (int32_t i = 0; i < n; i++)
        if (ITEM_FUNCS.getCategory(o->items[i]) == CRDSHP_PACK_CATEGORY) o->packs[o->packCount++] = o->items[i];
    // A part page counts as a page: LINES + 1 packs give 2. With no packs the old page count
    // stays.
    if (o->packCount) o->pages = o->packCount / LINES + (o->packCount % LINES != 0);
}

void STCRDSHP_openPack(CardPackOpen* o, Task** w) {
    Task* t = &o->task;
    int32_t item = packAt(o, o->cursor);
    if (Task* old = w[CRDSHP_OPEN_GRID]) {
        // Ends the leftover grid and gives up for this call, before any card is drawn or the pack
        // is used, so the retry costs the player nothing.
        old->setState(old, TASK_DESTROY);
        return;
    }
    // p is an index in the pack table, not an item number: item 365 gives p 5 and candidate rows
    // 30 to 35. An item not in the table falls to pack 0.
    int32_t p = 0;
    for (int32_t i = 0; STCRDSHP_packs[i].item != 0; i++)
        if (STCRDSHP_packs[i].item == item) p = i;
    // A pack whose rows the disc did not give draws from pack 0's slots.
    if (!gRowsInstalled[CRDSHP_PACK_SLOTS * p]) {
        if (!gMissingRowsSaid)
            plogLine(kLogCardgame, "cardgame: the candidates of card pack %d are not installed; packs without them draw "
                                 "from the first pack's slots\n", p);
        gMissingRowsSaid = true;
        p = 0;
    }
    for (int32_t s = 0; s < CRDSHP_PACK_SLOTS; s++) {
        int32_t r = RANDOM.next() % CRDSHP_CANDIDATES;
        // The remainder of a negative number is negative in C++: with 16 candidates, -3 becomes
        // 13.
        if (r < 0) r += CRDSHP_CANDIDATES;
        // Repeated numbers in a row set the odds: pack 0's first slot lists 101 three times in 16
        // and 138 once.
        o->cards[s] = STCRDSHP_packs[p].slots[s][r];
        GAME.funcs.addCards(o->cards[s], 1);
    }
    int8_t* held = pcItemCountRef(item);
    if (*held > 0) (*held)--;
    // If no grid is made the slot stays empty, and step 12 goes on without it.
    if (CardPackGrid* g = STCRDSHP_createGrid(o->shop, o->cards)) w[CRDSHP_OPEN_GRID] = &g->task;
    // Set before the card fade starts, because drawPackOpen reads the chosen card as soon as that
    // level rises above 0.
    o->card = 0;
    STCRDSHP_funcs.startFade(&o->fades[FADE_CARD], 1);
    t->substate = 12;
}
