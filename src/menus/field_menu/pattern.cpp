// The shape the field menu's partner-page screens share: one page per party
// member unfolding from the top, the screen's panels with the last page, the
// screen's own choice, then the pages folding away from the bottom up.
#include "menus/field_menu.h"

#include <initializer_list>

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sprite.h"
#include "pc/partner_art.h"
#include "screen_common.h"

// Unfolds one page per party member, hands control to the screen's choice and folds the pages
// again, one numbered substate at a time. STSTATUS_armPattern sets the member count and fade
// lengths that STSTATUS_runPattern depends on, and STSTATUS_createPages makes the windows it shows
// and hides, so both come first. Running advances the fades; drawing only reads their levels. The
// drawing functions share one sprite drawer, so a setting made by one can carry over to the next.
// Entry i here is the stat shown on value row i: row 1 shows stat 2.
const int32_t STSTATUS_pageStats2[5] = {0, 2, 3, 4, 5};

namespace {

enum { PAGE_WINDOWS = 11, FRAME_STEP_TIME = 13 };

// What a sheet missing from the disc draws: a sheet of no frames.
const uint8_t NO_FRAMES[8] = {};

SpriteDrawer gPatternDrawer;

const uint8_t* sheet(int32_t file) { return STSTATUS_sheet(file); }

// Every given fade (null: none) advances this frame; 1 once all are done.
int32_t update(std::initializer_list<PanelAnim*> fades) {
    // The & lets updateFade run for each fade even when an earlier one is unfinished; a
    // short-circuiting && would hold the later ones back. updateFade therefore has to return
    // exactly 0 or 1.
    int32_t done = 1;
    for (PanelAnim* f : fades)
        if (f) done &= STSTATUS_data.funcs.updateFade(f);
    return done;
}

void texts(PagedScreen* s, const PagedScreenHooks* hooks, int32_t show) {
    if (hooks->showTexts) hooks->showTexts(s, show);
}

void openLast(PagedScreen* s, PartnerPage* pages, const PagedScreenHooks* hooks, int32_t page) {
    STSTATUS_showPage(s, pages, page, 1);
    texts(s, hooks, 1);
    s->task.setSubstate(&s->task, PATTERN_CHOOSE);
}

void setWindowText(TextWindow* w, const void* table, int32_t entry) { STSTATUS_setText(w, table, entry); }

bool scale(int32_t level, int32_t px, int32_t py, bool both) { return STSTATUS_scalePanel(level, px, py, true, both); }

bool pressedIn(uint16_t word, int32_t logical) { return (word >> (PAD.getButtonBit(0, logical) & 15)) & 1; }

}  // namespace

int32_t STSTATUS_advance(std::initializer_list<PanelAnim*> fades) {
    int32_t done = 1;
    for (PanelAnim* f : fades) done &= STSTATUS_data.funcs.updateFade(f);
    return done;
}

const uint8_t* STSTATUS_sheet(int32_t file) {
    const uint8_t* s = FILE_CACHE.getEntry((uint32_t)file << 16 | 0);
    return s ? s : NO_FRAMES;
}

// Hands out the same drawer each time, so a second call changes layer and depth under whoever
// still holds the first pointer. STSTATUS_scalePanel works on this drawer too.
SpriteDrawer* STSTATUS_drawer(int32_t layer, int32_t depth) {
    initSpriteDrawer(&gPatternDrawer);
    gPatternDrawer.setLayerId(layer, depth);
    return &gPatternDrawer;
}

// The level is used directly as a scale where 4096 is full size: a partial level of 2048 with only
// horizontal set gives half width and full height about the pivot. On false the drawer's scale was
// not touched, so the caller must skip the draw.
bool STSTATUS_scalePanel(int32_t level, int32_t px, int32_t py, bool horizontal, bool vertical) {
    if (level <= 0) return false;
    if (level >= PANEL_LEVEL_MAX) {
        gPatternDrawer.setScale(4096, 4096, 4096);
        return true;
    }
    gPatternDrawer.setScale(horizontal ? level : 4096, vertical ? level : 4096, 4096);
    gPatternDrawer.setPivot(px, py);
    return true;
}

int32_t STSTATUS_pressed(int32_t logical) { return pressedIn(PAD.getPressed(0), logical); }
int32_t STSTATUS_pressedOrRepeated(int32_t logical) {
    return pressedIn(PAD.getPressed(0) | PAD.getRepeated(0), logical);
}
int32_t STSTATUS_held(int32_t logical) { return pressedIn(PAD.getHeld(0), logical); }

void STSTATUS_setText(TextWindow* w, const void* table, int32_t entry) {
    if (!w) return;
    w->setString(w, table, entry);
    w->setVisible(w, 1);
}

void STSTATUS_setNumber(TextWindow* w, int32_t value) {
    if (!w) return;
    w->setNumber(w, 0, value);
    w->setRightAlign(w, 1);
    w->setVisible(w, 1);
}

void STSTATUS_hide(TextWindow* w) {
    if (w) w->setVisible(w, 0);
}

const uint8_t* STSTATUS_menuText() { return FILE_CACHE.load(FMENU_TEXT_BASE + LANGUAGE); }

uint16_t STSTATUS_padPressed() { return PAD.getPressed(0); }
uint16_t STSTATUS_padMoved() { return (uint16_t)(PAD.getPressed(0) | PAD.getRepeated(0)); }

int32_t STSTATUS_button(uint16_t word, int32_t logical) { return pressedIn(word, logical); }

bool STSTATUS_scaleBox(SpriteDrawer* d, int32_t level, int32_t px, int32_t py, bool both) {
    if (level <= 0) return false;
    if (level >= PANEL_LEVEL_MAX) {
        d->setScale(4096, 4096, 4096);
        return true;
    }
    d->setScale(level, both ? level : 4096, 4096);
    d->setPivot(px, py);
    return true;
}

int32_t STSTATUS_countMembers() {
    // Pages are addressed by party slots 0 to count - 1, so the filled slots are expected to come
    // first.
    int32_t n = 0;
    for (int32_t i = 0; i < 3; i++)
        if (GAME.funcs.getPartyMember(i) >= 0) n++;
    return n;
}

void STSTATUS_armPattern(PagedScreen* s) {
    s->count = STSTATUS_countMembers();
    // STSTATUS_runPattern restarts fades but never sets a duration, so this has to run before its
    // first call.
    for (int32_t m = 0; m < s->count; m++) {
        s->pageFades[m].duration = 10;
        startFade(&s->pageFades[m], 1);
    }
    // With two or three members STSTATUS_runPattern advances the screen's own fade without
    // starting it, so it relies on the start made here.
    for (PanelAnim* f : {&s->fades[0], &s->fades[1], &s->fade}) {
        f->duration = 10;
        startFade(f, 1);
    }
}

// Needs at least 33 child slots, 11 for each page: name at 0, labels at 1 to 5, values at 6 to 10.
// The first label of page 2 is thus children[2 * 11 + 1], slot 23. All three pages get windows
// whatever the party size.
void STSTATUS_createPages(PagedScreen* s, Task** children, PartnerPage* pages, WindowMaker maker) {
    const int16_t layer = (int16_t)s->layer;
    for (int32_t j = 0; j < 3; j++) {
        const int16_t dy = (int16_t)(FMENU_PAGE_STEP * j);
        Task** slot = children + PAGE_WINDOWS * j;
        auto make = [&](int32_t k, int16_t style, int32_t row) {
            TextWindow* w = maker(layer, style, STSTATUS_layout[row].x, (int16_t)(STSTATUS_layout[row].y + dy));
            slot[k] = w ? &w->task : nullptr;
            return w;
        };
        pages[j].name = make(0, 1, 0);
        for (int32_t i = 0; i < 5; i++) pages[j].labels[i] = make(1 + i, 3, 1 + i);
        for (int32_t i = 0; i < 5; i++) pages[j].values[i] = make(6 + i, 3, 6 + i);
    }
}

void STSTATUS_showPage(PagedScreen*, PartnerPage* pages, int32_t member, int32_t show) {
    if (member < 0 || member > 2) return;
    PartnerPage& page = pages[member];
    const int32_t partner = GAME.funcs.getPartyMember(member);
    if (!show || partner < 0) {
        if (page.name) page.name->setVisible(page.name, 0);
        for (TextWindow* w : page.labels)
            if (w) w->setVisible(w, 0);
        for (TextWindow* w : page.values)
            if (w) w->setVisible(w, 0);
        return;
    }
    PartnerTotals totals;
    GAME.funcs.computeStats(partner, &totals);
    // Points into the local totals, so it is valid only within this call. The numbers are worked
    // out when the page is shown; after a change of equipment the page must be shown again.
    const int16_t* values = totals.stats;
    setWindowText(page.name, GAME.funcs.getPartnerStats(partner)->name, -1);
    const uint8_t* menuText = STSTATUS_menuText();
    for (int32_t i = 0; i < 5; i++) {
        setWindowText(page.labels[i], menuText, STSTATUS_layout[1 + i].string);
        STSTATUS_setNumber(page.values[i], values[STSTATUS_pageStats2[i]]);
    }
}

// Three members run through 0, 3, 5, 6, PATTERN_CHOOSE, PATTERN_CLOSE, 53, 55, 56 and PATTERN_END.
// Two take 0, 2, 4 and later 52, 54; one takes 0, 1 and later 51. A waiting substate advances its
// fades on each call and moves on once all of them are done.
void STSTATUS_runPattern(PagedScreen* s, PartnerPage* pages, const PagedScreenHooks* hooks) {
    Task* t = &s->task;
    PanelAnim* P = s->pageFades;
    // A title panel (F0) unfolds and folds with the first page; such screens
    // leave F alone.
    const bool title = hooks->titlePanel != 0;
    PanelAnim* F0 = title ? &s->fades[0] : nullptr;
    PanelAnim* F1 = &s->fades[1];
    // With a title panel this is the same fade as F0, so a wait list may name only one of them;
    // naming both would advance it twice a frame.
    PanelAnim* F = title ? &s->fades[0] : &s->fade;
    auto firstPage = [&](int32_t show) {
        if (title && hooks->showTitle) hooks->showTitle(s, show);
    };
    switch (t->substate) {
        case 0:
            startFade(&P[0], 1);
            if (title) startFade(F0, 1);
            if (s->count == 1) {
                startFade(F1, 1);
                if (!title) startFade(F, 1);
            }
            // An empty party takes the single-page path, where STSTATUS_showPage keeps the windows
            // hidden because the slot has no partner.
            t->setSubstate(t, s->count < 1 ? 1 : s->count);
            return;
        case 1:
            if (update({&P[0], F, F1})) {
                firstPage(1);
                openLast(s, pages, hooks, 0);
            }
            return;
        case 2:
        case 3:
            if (!update({&P[0], F0})) return;
            startFade(&P[1], 1);
            // In substate 2 the page starting now is the last, so the bottom panel unfolds with
            // it; with three members that waits for substate 5.
            if (t->substate == 2) startFade(F1, 1);
            STSTATUS_showPage(s, pages, 0, 1);
            firstPage(1);
            t->setSubstate(t, t->substate == 2 ? 4 : 5);
            return;
        case 4:
            if (update({&P[1], &s->fade, F1})) openLast(s, pages, hooks, 1);
            return;
        case 5:
            if (!update({&P[1]})) return;
            startFade(&P[2], 1);
            startFade(F1, 1);
            STSTATUS_showPage(s, pages, 1, 1);
            t->setSubstate(t, 6);
            return;
        case 6:
            if (update({&P[2], &s->fade, F1})) openLast(s, pages, hooks, 2);
            return;
        case PATTERN_CHOOSE:
            // With a hook, nothing here leaves this substate: the hook runs on each call until it
            // sets PATTERN_CLOSE itself.
            if (hooks->choose)
                hooks->choose(s);
            else
                t->setSubstate(t, PATTERN_CLOSE);
            return;
        case PATTERN_CLOSE: {
            const int32_t last = s->count < 1 ? 0 : s->count - 1;
            startFade(&P[last], 0);
            STSTATUS_showPage(s, pages, last, 0);
            startFade(F1, 0);
            if (!title) startFade(F, 0);
            // The title panel goes with page 0, so with more members it stays until that page
            // folds, in substate 52 or 55.
            if (title && last == 0) {
                startFade(F0, 0);
                firstPage(0);
            }
            texts(s, hooks, 0);
            // Leads to 51, 52 or 53 for one, two or three members, which holds only while
            // PATTERN_CLOSE is 50.
            t->setSubstate(t, PATTERN_CLOSE + last + 1);
            return;
        }
        case 51:
            if (update({&P[0], F, F1})) t->setSubstate(t, PATTERN_END);
            return;
        case 52:
        case 53: {
            const int32_t page = t->substate - 51;  // the page folding with the panels
            // With a title panel the screen's own fade is waited on here without having been
            // started to fold, so updateFade must keep reporting a finished fade as done.
            if (!update({&P[page], &s->fade, F1})) return;
            startFade(&P[page - 1], 0);
            STSTATUS_showPage(s, pages, page - 1, 0);
            if (title && page == 1) {
                startFade(F0, 0);
                firstPage(0);
            }
            t->setSubstate(t, t->substate == 52 ? 54 : 55);
            return;
        }
        case 54:
        case 56:
            if (update({&P[0], F0})) t->setSubstate(t, PATTERN_END);
            return;
        case 55:
            if (!update({&P[1]})) return;
            startFade(&P[0], 0);
            STSTATUS_showPage(s, pages, 0, 0);
            if (title) {
                startFade(F0, 0);
                firstPage(0);
            }
            t->setSubstate(t, 56);
            return;
        case PATTERN_END:
            // The hook replaces the destroy, so it has to move the task on itself or it is called
            // again.
            if (hooks->end)
                hooks->end(s);
            else
                t->setState(t, TASK_DESTROY);
            return;
        default:
            return;
    }
}

void STSTATUS_drawPattern(PagedScreen* s, const PagedScreenHooks* hooks) {
    // The drawer bound on entry is kept and bound again at the end, so the caller's later draws
    // still go to its own.
    SpriteDrawer* bound = SPRITE_DRAWER;
    STSTATUS_drawPages(s);
    const uint8_t* menuSheet = sheet(FMENU_SHEET_FILE);
    gPatternDrawer.setTexture(640, 256);
    if (scale(s->fades[1].level, 0, 211, false)) gPatternDrawer.draw(menuSheet, 32, 0, 194);
    if (hooks->drawChoiceWindow) {
        initSpriteDrawer(&gPatternDrawer);
        gPatternDrawer.setLayerId(s->layer, s->depth);
        gPatternDrawer.setTexture(640, 256);
        if (scale(s->fade.level, 320, 64, false)) gPatternDrawer.draw(menuSheet, 58, 168, 40);
    }
    if (bound && bound != &gPatternDrawer) bound->bind(bound);
}

void STSTATUS_drawPages(PagedScreen* s) { STSTATUS_drawSquashedPages(s, 0, PANEL_LEVEL_MAX); }

// Bit m of squashed selects page m, so 5 picks pages 0 and 2. The level applies only to selected
// pages that are fully open; those still unfolding or folding follow their own fade.
void STSTATUS_drawSquashedPages(PagedScreen* s, int32_t squashed, int32_t level) {
    const int32_t now = GFX.funcs.getTime();
    // At most one animation step per call, and a long gap is not caught up.
    if (now - s->frameTime >= FRAME_STEP_TIME) {
        s->frameTime = now;
        for (int32_t m = 0; m < s->count && m < 3; m++)
            s->frames[m] = pcPartnerStepNext(GAME.funcs.getPartyMember(m), s->frames[m]);
    }
    // An open page among `squashed` is scaled by `level` vertically only.
    auto squash = [&](int32_t m) { return s->pageFades[m].level >= PANEL_LEVEL_MAX && ((squashed >> m) & 1); };
    auto pageScale = [&](int32_t m, int32_t px, int32_t py, bool both) {
        if (squash(m)) return STSTATUS_scalePanel(level, px, py, false, true);
        return scale(s->pageFades[m].level, px, py, both);
    };
    initSpriteDrawer(&gPatternDrawer);
    gPatternDrawer.setLayerId(s->layer, s->depth);
    gPatternDrawer.setTexture(640, 256);
    const uint8_t* menuSheet = sheet(FMENU_SHEET_FILE);
    // The partner pictures use the texture at 640, 256 and the panel pieces the one at 320, 0, so
    // two passes switch textures once instead of for each page.
    for (int32_t m = 0; m < s->count && m < 3; m++) {
        const int32_t y = FMENU_PAGE_STEP * m;
        if (pageScale(m, 124, 39 + y, true))
            pcPartnerDraw(&gPatternDrawer, menuSheet, GAME.funcs.getPartyMember(m), s->frames[m], 107, 19 + y);
    }
    gPatternDrawer.setTexture(320, 0);
    const uint8_t* systemSheet = sheet(FMENU_SYSTEM_SHEET_FILE);
    for (int32_t m = 0; m < s->count && m < 3; m++) {
        const int32_t y = FMENU_PAGE_STEP * m;
        if (!pageScale(m, 0, 37 + y, false)) continue;
        gPatternDrawer.draw(systemSheet, 21, 0, 17 + y);
        // This piece opens in both directions about the partner picture's pivot, the other two
        // only in width from the left edge, so the scale is set anew before each. The result can
        // be ignored because the same level passed the check above.
        pageScale(m, 124, 39 + y, true);
        gPatternDrawer.draw(systemSheet, 22, 103, 19 + y);
        pageScale(m, 0, 37 + y, false);
        gPatternDrawer.draw(systemSheet, 23, 0, 17 + y);
    }
}

// The new task is cast to a PagedScreen, so size must be that of a struct beginning with one.
Task* STSTATUS_createScreen(TaskUpdate update, int32_t size, int32_t slots, FieldMenuScreen* menu, int32_t depth) {
    PagedScreen* s = (PagedScreen*)createTask(update, size, slots * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->menu = menu;
    s->layer = MENU_LAYER;
    s->depth = depth;
    return &s->task;
}

void STSTATUS_stepTimed(int32_t* frame, int32_t* time, int32_t after, int32_t last) {
    // Frames run from 0 to last inclusive: with last 4 they go 0, 1, 2, 3, 4, 0. A late call still
    // advances one frame only.
    const int32_t now = GFX.funcs.getTime();
    if (now - *time < after) return;
    *time = now;
    *frame = *frame >= last ? 0 : *frame + 1;
}

void STSTATUS_drawTitlePanel(PagedScreen* s) {
    SpriteDrawer* d = STSTATUS_drawer(s->layer, s->depth);
    d->setTexture(320, 0);
    if (STSTATUS_scalePanel(s->fades[0].level, 320, 25, true, false))
        d->draw(sheet(FMENU_SYSTEM_SHEET_FILE), 24, 34, 13);
}

void STSTATUS_drawMessageBar(PagedScreen* s, int32_t blink, int32_t* blinkFrame, int32_t* blinkTime) {
    SpriteDrawer* d = STSTATUS_drawer(s->layer, s->depth);
    if (!STSTATUS_scalePanel(s->fades[1].level, 0, 211, true, false)) return;
    d->setTexture(640, 256);
    d->draw(sheet(FMENU_SHEET_FILE), 32, 0, 194);
    if (!blink) return;
    // The arrow steps when more than 3 time units have passed.
    STSTATUS_stepTimed(blinkFrame, blinkTime, 4, 4);
    d->setTexture(320, 0);
    d->setClutRow(*blinkFrame);
    d->draw(sheet(FMENU_SYSTEM_SHEET_FILE), 10, 291, 214);
    // The drawer is shared, so the row goes back to 0 for whoever draws next.
    d->setClutRow(0);
}

void STSTATUS_drawPageMarker(PagedScreen* s, int32_t page, int32_t row) {
    SpriteDrawer* d = STSTATUS_drawer(s->layer, s->depth - 1);
    d->setTexture(640, 256);
    d->setClutRow(row);
    d->draw(sheet(FMENU_SHEET_FILE), 30, 0, 17 + FMENU_PAGE_STEP * page);
    d->setClutRow(0);
}
