// The album's root: loads the files, opens the panels, has the grid turn
// the first page in, then lets the player browse: L1 and R1 turn pages, the
// cursor walks the seen cards, the info panel opens and closes with the
// page's content; Cancel fades out and returns to the mode it came from.
#include "cardgame/album.h"

#include "cardgame/card_panel.h"
#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_window.h"
#include "pc/ext_tables.h"
#include "pc/tim_loader.h"

namespace {

// The numbers do not follow the order of play: opening runs 0, 1, 11, 15, 3 and then
// ALBUM_BROWSING. A page turn goes back to 15, by way of 10 and 11 when the info panel must open
// or close.
enum { OPENING = 0, PANELS_OPEN = 1, PANEL_CHANGE = 10, INFO_SETTLED = 11, PAGE_SETTLING = 15, READY = 3 };

// One drawer serves the whole album. albumDrawer sets it up again and returns the same object, so
// a pointer from an earlier call takes on the new depth.
SpriteDrawer gDrawer;
CardDrawer gCards;
const uint8_t NO_FRAMES[8] = {};
const int32_t TEXT_CARDS[5] = {69, 112, 155, 198, 241};
const int32_t FILES[3] = {ALBUM_NAME_BASE, ALBUM_CARD_TEXT_BASE, ALBUM_TEXT_BASE};

// The listed cards show their text in place of the two numbers even when their kind is 0.
bool textCard(int32_t card) {
    for (int32_t c : TEXT_CARDS)
        if (c == card) return true;
    return false;
}


void createWindows(CardAlbum* a, Task** w) {
    const int16_t places[ALBUM_WIN_GRID][2] = {
        {16, 25},   {208, 25},  {52, 158},  {53, 158},  {74, 158},  {18, 108},  {289, 108}, {136, 161}, {277, 161},
        {294, 161}, {277, 199}, {300, 199}, {80, 184},  {206, 184}, {240, 184}, {206, 197}, {240, 197},
    };
    for (int32_t i = 0; i < ALBUM_WIN_GRID; i++) {
        // A window that exists is kept, and one that cannot be made leaves its place empty without
        // stopping the others.
        if (w[i]) continue;
        TextWindow* t = createTextWindow((int16_t)a->layer, 1, places[i][0], places[i][1]);
        if (!t) continue;
        t->setDepth(t, a->depth - 3);
        t->setVisible(t, 0);
        w[i] = &t->task;
    }
}

CardAlbumGrid* gridOf(Task** w) { return (CardAlbumGrid*)w[ALBUM_WIN_GRID]; }

void turnGrid(Task** w, int32_t page) {
    // Pages count from 0 and cards from 1: with twelve slots, page 2 starts at card 2 * 12 + 1 =
    // 25.
    if (CardAlbumGrid* g = gridOf(w)) g->setPage(g, page * ALBUM_SLOTS + 1);
}

// The first slot with a seen card from `from` on, stepping by `dir`; -1
// when there is none.
int32_t seenFrom(const CardAlbum* a, int32_t from, int32_t dir) {
    for (int32_t s = from; s >= 0 && s < ALBUM_SLOTS; s += dir)
        if (a->slotHasCard[s]) return s;
    return -1;
}

void moveCursor(CardAlbum* a, Task** w) {
    // Up and down need a fresh press, while left and right also follow the button's repeat.
    uint16_t pressed = PAD.getPressed(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t slot = a->slot;
    if ((pressed & ALBUM_UP) && slot > 5)
        slot -= ALBUM_COLUMNS;
    else if ((pressed & ALBUM_DOWN) && slot <= 5)
        slot += ALBUM_COLUMNS;
    // Works on the slot the step above may have changed, so a diagonal press moves both ways. Left
    // from slot 6 goes to 5, the end of the upper row.
    if ((moved & ALBUM_LEFT) && slot > 0)
        slot--;
    else if ((moved & ALBUM_RIGHT) && slot < ALBUM_SLOTS - 1)
        slot++;
    // The last card number is the total - 1; on a page past it the clamp
    // would give a negative slot, and there is nothing to move to.
    int32_t last = pcCardTotal() - a->page * ALBUM_SLOTS - 2;
    // With a total of 296 the last card is 295. On page 24, slot 8 would be card 297: 288 + 8 is
    // not below 295, so the slot becomes 296 - 288 - 2 = 6, which is card 295.
    if (a->page * ALBUM_SLOTS + slot >= pcCardTotal() - 1) slot = last;
    if (slot < 0 || slot == a->slot) return;
    // The search goes on from the target in the direction of the move, so the cursor jumps over
    // unseen cards. If none is left that way it stays put, without a sound.
    int32_t found = seenFrom(a, slot, slot < a->slot ? -1 : 1);
    if (found < 0) return;
    a->slot = found;
    STCRDABM_showCardInfo(a, w, 1);
    SOUND.playSound(MENU_SOUND_MOVE);
}

void turnPage(CardAlbum* a, Task** w) {
    Task* t = &a->task;
    SOUND.playSound(MENU_SOUND_MOVE);
    // With this at 0 the cursor and arrows are not drawn, and STCRDABM_showPageInfo leaves the
    // previous and next captions as they are, until PAGE_SETTLING sets it again.
    a->active = 0;
    a->slot = 0;
    STCRDABM_findPageCards(a);
    STCRDABM_showPageInfo(a, w, 1);
    // A level other than 0 means the info panel is showing. It closes (step 0) if the new page has
    // no seen card, stays if it has one, and opens (step 1) if it was shut and is needed now.
    if (a->infoFade.level != 0) {
        turnGrid(w, a->page);
        if (!a->pageHasCards) {
            t->setSubstate(t, PANEL_CHANGE);
            t->setStep(t, 0);
        } else {
            t->setSubstate(t, PAGE_SETTLING);
        }
    } else if (a->pageHasCards) {
        t->setSubstate(t, PANEL_CHANGE);
        t->setStep(t, 1);
        turnGrid(w, a->page);
    } else {
        // Between two pages without a seen card the grid keeps its frames.
        t->setSubstate(t, PAGE_SETTLING);
    }
}

void browse(CardAlbum* a, Task** w) {
    Task* t = &a->task;
    uint16_t pressed = PAD.getPressed(0), held = PAD.getHeld(0), moved = (uint16_t)(pressed | PAD.getRepeated(0));
    int32_t page = a->page;
    // Each button is ignored while the other is held, so holding both turns no page.
    if (!(held & ALBUM_R1) && (moved & ALBUM_L1)) {
        if (page > 0) page--;
    } else if (!(held & ALBUM_L1) && (moved & ALBUM_R1)) {
        if (page < a->pageCount - 1) page++;
    }
    // At the first or last page the number does not change, so the press counts as no turn and the
    // cursor may move.
    if (page == a->page) {
        moveCursor(a, w);
    } else {
        a->page = page;
        turnPage(a, w);
    }
    // Tested last, so that leaving overrides a substate which turnPage has just set.
    if (pressed & ALBUM_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        a->active = 0;
        t->setSubstate(t, ALBUM_LEAVING);
        ScreenFade* fade = menuCreateFader(&STCRDABM_kit);
        if (fade) {
            w[ALBUM_WIN_FADER] = &fade->task;
            fade->start(fade, 0, ALBUM_CLOSE_FRAMES);
        }
    }
}

void runAlbum(CardAlbum* a, Task** w) {
    Task* t = &a->task;
    switch (t->substate) {
        case OPENING: {
            STCRDABM_funcs.startFade(&a->fade, 1);
            STCRDABM_findPageCards(a);
            CardAlbumGrid* g = STCRDABM_createGrid(a);
            w[ALBUM_WIN_GRID] = g ? &g->task : nullptr;
            t->setSubstate(t, PANELS_OPEN);
            return;
        }
        case PANELS_OPEN:
            if (a->fade.active) return;
            // active is not yet set here, so the title and page numbers appear without the
            // previous and next captions.
            STCRDABM_showPageInfo(a, w, 1);
            if (a->pageHasCards) STCRDABM_funcs.startFade(&a->infoFade, 1);
            t->setSubstate(t, INFO_SETTLED);
            return;
        case INFO_SETTLED:
            if (!a->infoFade.active) t->setSubstate(t, PAGE_SETTLING);
            return;
        case PAGE_SETTLING: {
            Task* g = w[ALBUM_WIN_GRID];
            // A turning grid goes back to TASK_RUNNING when its turn has ended. Until then the
            // cursor stays off; a grid that could not be made is not waited for.
            if (g && g->state != TASK_RUNNING) return;
            a->active = 1;
            STCRDABM_showPageInfo(a, w, 1);
            if (a->infoFade.level != 0) {
                // A page turn puts the slot back to 0, where the card may be unseen, so the cursor
                // starts on the first seen one.
                int32_t found = seenFrom(a, a->slot, 1);
                if (found >= 0) a->slot = found;
                STCRDABM_showCardInfo(a, w, 1);
            }
            t->setSubstate(t, READY);
            return;
        }
        case READY:
            a->active = 1;
            t->setSubstate(t, ALBUM_BROWSING);
            return;
        case ALBUM_BROWSING: browse(a, w); return;
        case PANEL_CHANGE: {
            int32_t opening = t->step;
            // On closing, the texts are hidden before the panel shrinks; on opening they wait for
            // PAGE_SETTLING, when the fade has ended.
            if (!opening) STCRDABM_showCardInfo(a, w, 0);
            STCRDABM_funcs.startFade(&a->infoFade, opening);
            t->setSubstate(t, INFO_SETTLED);
            return;
        }
        case ALBUM_LEAVING: {
            Task* fade = w[ALBUM_WIN_FADER];
            // Without a fader (none could be made) the album still leaves.
            if (!fade || fade->state == TASK_LEAVING) t->setState(t, TASK_DESTROY);
            return;
        }
    }
}

void scaleH(SpriteDrawer* d, const PanelAnim& p, int32_t px, int32_t py) {
    // 4096 is full size. Only the width follows the level, and the pivot is the edge that stays
    // put: x 0 grows from the left, 320 from the right.
    d->setScale(p.level < PANEL_LEVEL_MAX ? p.level : 4096, 4096, 4096);
    d->setPivot(px, py);
}

void drawAlbum(CardAlbum* a) {
    const uint8_t* sheet = albumSheet();
    SpriteDrawer* d = albumDrawer(7);
    // The toggle lets the backdrop advance on every second draw only.
    if (a->frameToggle) {
        if (++a->frame > ALBUM_BACKDROP_WRAP) a->frame = 0;
        a->frameToggle = 0;
    } else {
        a->frameToggle = 1;
    }
    d->draw(sheet, 8, a->frame, a->frame);
    d = albumDrawer(5);
    if (a->fade.level > 0) {
        scaleH(d, a->fade, 0, 32);
        d->draw(sheet, 9, 0, 21);
        scaleH(d, a->fade, 320, 32);
        d->draw(sheet, 15, 200, 21);
        int32_t level = a->fade.level < PANEL_LEVEL_MAX ? a->fade.level : 4096;
        d->setScale(level, level, 4096);
        d->setPivot(58, 165);
        d->draw(sheet, 14, 34, 154);
        d->setScale(4096, 4096, 4096);
    }
    if (a->active) {
        if (cardNow() - a->blinkTime >= 17) {
            a->blinkTime = cardNow();
            a->blink = !a->blink;
        }
        if (a->pageCount > 1 && a->blink) {
            if (a->page > 0) d->draw(sheet, 26, 14, 90);
            if (a->page < a->pageCount - 1) d->draw(sheet, 27, 289, 90);
        }
        if (a->pageHasCards) {
            if (cardNow() - a->cursorTime >= 17) {
                a->cursorTime = cardNow();
                a->cursorFrame = (a->cursorFrame + 1) % 6;
            }
            // The row picks the cursor's colour step and goes back to 0 afterwards, since the info
            // panel below draws with the same drawer.
            d->setClutRow(STCRDABM_cursorBlink[a->cursorFrame]);
            d->draw(sheet, 7, 42 * (a->slot % ALBUM_COLUMNS) + 36, 54 * (a->slot / ALBUM_COLUMNS) + 50);
            d->setClutRow(0);
        }
    }
    if (a->infoFade.level > 0) {
        const CardImage* image = albumCardSeen(a->card) ? albumCard(a->card) : nullptr;
        int32_t kind = image ? albumCards(6)->getKind() : 0;
        // albumCard binds the card drawer, so the sprite drawer must be bound again before it
        // draws.
        d->bind(d);
        scaleH(d, a->infoFade, 320, 168);
        // Kinds 1 and 2 use frames 18 and 19; any other kind adds its colour, so colour 3 gives 19
        // + 3 = 22.
        if (image) d->draw(sheet, kind == 1 ? 18 : kind == 2 ? 19 : 19 + image->color, 259, 159);
        d->draw(sheet, 13, 252, 157);
        d->draw(sheet, 10, 130, 157);
        scaleH(d, a->infoFade, 320, 208);
        d->draw(sheet, 16, 259, 197);
        d->draw(sheet, 13, 252, 195);
        scaleH(d, a->infoFade, 320, 198);
        if (image && kind == 0 && !textCard(a->card))
            d->draw(sheet, 12, 199, 179);
        else
            d->draw(sheet, 11, 74, 179);
        d->setScale(4096, 4096, 4096);
    }
}

}  // namespace

MENU_KIT_SCENE(STCRDABM_updateScene, STCRDABM_start, STCRDABM_kit)

int32_t albumCardSeen(int32_t card) { return card >= 1 && card < pcCardTotal() && *pcCardSeenRef(card) != 0; }

const uint8_t* albumSheet() {
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)ALBUM_SHEET_FILE << 16 | 0);
    return sheet ? sheet : NO_FRAMES;
}

SpriteDrawer* albumDrawer(int32_t depth) {
    initSpriteDrawer(&gDrawer);
    gDrawer.setLayerId(MENU_LAYER, depth);
    gDrawer.setTexture(640, 0);
    return &gDrawer;
}

CardDrawer* albumCards(int32_t depth) {
    static bool made = false;
    // Set up once only, so that the card chosen by albumCard is still set when a later albumCards
    // call asks for its kind.
    if (!made) initCardDrawer(&gCards), made = true;
    bindCardDrawer(&gCards);
    gCards.setImagePos(320, 256);
    gCards.setClutPos(768, 256);
    gCards.setLayer(MENU_LAYER, depth);
    return &gCards;
}

const CardImage* albumCard(int32_t card) {
    CardDrawer* d = albumCards(6);
    d->setCard(card);
    return d->card;
}

Task* STCRDABM_createAlbum() {
    CardAlbum* a =
        (CardAlbum*)createTask(STCRDABM_updateAlbum, (int32_t)sizeof(CardAlbum), ALBUM_CHILDREN * (int32_t)sizeof(Task*));
    if (!a) return nullptr;
    a->layer = MENU_LAYER;
    a->depth = 7;
    return &a->task;
}

void STCRDABM_updateAlbum(Task* task, Task** children) {
    CardAlbum* a = (CardAlbum*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (task->substate == 0) {
                STCRDABM_funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STCRDABM_funcs.filesLoading()) {
                createWindows(a, children);
                a->fade.duration = a->infoFade.duration = ALBUM_PANEL_FRAMES;
                // Rounds up: 296 + 11 = 307, and 307 / 12 gives 25 pages, numbered 0 to 24 inside.
                a->pageCount = (pcCardTotal() + 11) / ALBUM_SLOTS;
                a->card = 1;
                task->nextState(task);
            }
            return;
        case TASK_RUNNING:
            // The fades advance first, so that the tests in runAlbum see this update's levels.
            STCRDABM_funcs.updateFade(&a->fade);
            STCRDABM_funcs.updateFade(&a->infoFade);
            runAlbum(a, children);
            if (task->state == TASK_RUNNING) drawAlbum(a);
            return;
        case TASK_DESTROY:
            // The tree of a mode being left is torn down through this state
            // too; that must not replace the mode being asked for.
            if (!GAME.funcs.isModeChangePending()) GAME.funcs.requestMode(GAME.funcs.getPrevMode(), 0);
            return;
    }
}

void STCRDABM_loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    loader.setImagePos(640, 0);
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)ALBUM_ARCHIVE_FILE << 16 | 0)) loader.loadArchive(archive);
    for (int32_t file : CARD_IMAGE_FILES) FILE_CACHE.request(file);
    for (int32_t base : FILES) FILE_CACHE.request(base + LANGUAGE);
}

int32_t STCRDABM_filesLoading() {
    for (int32_t file : CARD_IMAGE_FILES)
        if (FILE_CACHE.isLoading(file)) return 1;
    for (int32_t base : FILES)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return 0;
}

void STCRDABM_findPageCards(CardAlbum* a) {
    a->pageHasCards = 0;
    for (int32_t i = 0; i < ALBUM_SLOTS; i++) {
        // Slots past the last card count as unseen, because albumCardSeen checks the range.
        a->slotHasCard[i] = albumCardSeen(a->page * ALBUM_SLOTS + i + 1);
        if (a->slotHasCard[i]) a->pageHasCards = 1;
    }
}

void STCRDABM_showPageInfo(CardAlbum* a, Task** w, int32_t show) {
    if (!show) {
        for (int32_t i = ALBUM_WIN_TITLE; i <= ALBUM_WIN_NEXT; i++) cardWinHide(w, i);
        return;
    }
    cardWinSay(w, ALBUM_WIN_TITLE, ALBUM_TEXT_BASE, 1);
    cardWinSay(w, ALBUM_WIN_HELP, ALBUM_TEXT_BASE, 2);
    cardWinNumber(w, ALBUM_WIN_PAGE, a->page + 1);
    cardWinSay(w, ALBUM_WIN_PAGE_SLASH, ALBUM_TEXT_BASE, 5);
    cardWinNumber(w, ALBUM_WIN_PAGE_COUNT, a->pageCount);
    if (!a->active) return;
    if (a->page > 0)
        cardWinSay(w, ALBUM_WIN_PREV, ALBUM_TEXT_BASE, 3);
    else
        cardWinHide(w, ALBUM_WIN_PREV);
    if (a->page < a->pageCount - 1)
        cardWinSay(w, ALBUM_WIN_NEXT, ALBUM_TEXT_BASE, 4);
    else
        cardWinHide(w, ALBUM_WIN_NEXT);
}

void STCRDABM_showCardInfo(CardAlbum* a, Task** w, int32_t show) {
    // Set even when hiding, because drawAlbum reads it to pick the panel's frames.
    a->card = a->page * ALBUM_SLOTS + a->slot + 1;
    const CardImage* image = show && albumCardSeen(a->card) ? albumCard(a->card) : nullptr;
    if (!image) {
        // This loop needs the window ids from ALBUM_WIN_NAME to ALBUM_WIN_STAT2 to stay in one
        // unbroken run.
        for (int32_t i = ALBUM_WIN_NAME; i <= ALBUM_WIN_STAT2; i++) cardWinHide(w, i);
        return;
    }
    // Reads the card that albumCard has just set in the shared drawer, so no other card may be set
    // in between.
    int32_t kind = albumCards(6)->getKind();
    cardWinSay(w, ALBUM_WIN_NAME, ALBUM_NAME_BASE, a->card);
    cardWinSay(w, ALBUM_WIN_COUNT_LABEL, ALBUM_TEXT_BASE, 8);
    cardWinNumber(w, ALBUM_WIN_COUNT, *pcCardCountRef(a->card));
    // drawAlbum makes the same choice when it picks the background for text or numbers, so the two
    // tests must change together.
    bool text = kind != 0 || textCard(a->card);
    if (kind != 0) {
        cardWinHide(w, ALBUM_WIN_LEVEL_LABEL);
        cardWinHide(w, ALBUM_WIN_LEVEL);
    } else {
        cardWinSay(w, ALBUM_WIN_LEVEL_LABEL, ALBUM_TEXT_BASE, 8);
        cardWinNumber(w, ALBUM_WIN_LEVEL, image->points);
    }
    if (text) {
        cardWinSay(w, ALBUM_WIN_TEXT, ALBUM_CARD_TEXT_BASE, a->card);
        for (int32_t i = ALBUM_WIN_STAT1_LABEL; i <= ALBUM_WIN_STAT2; i++) cardWinHide(w, i);
    } else {
        cardWinHide(w, ALBUM_WIN_TEXT);
        cardWinSay(w, ALBUM_WIN_STAT1_LABEL, ALBUM_TEXT_BASE, 6);
        cardWinNumber(w, ALBUM_WIN_STAT1, image->ap);
        cardWinSay(w, ALBUM_WIN_STAT2_LABEL, ALBUM_TEXT_BASE, 7);
        cardWinNumber(w, ALBUM_WIN_STAT2, image->hp);
    }
}
