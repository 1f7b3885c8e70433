// The party order screen: pick a page, pick a second, and the two pages fold
// flat, trade their members and unfold again.
#include "menus/field_menu_party.h"

#include <initializer_list>

#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_window.h"
#include "screen_common.h"

namespace {

// Lets the player swap two members of the party order. STSTATUS_updateSortScreen arms fades and
// windows on its first call; while the task runs, runSortScreen steps a state machine on the
// substate and drawSortScreen shows the result. Substates 0-2 open the pages in turn, 6 and 7 pick
// the two pages, 8 and 9 fold and unfold them around the swap, and 20-25 close from the last page
// back. A party of one or none goes through 15 and 16 instead, where cancel is the only input. The
// picks stay in first and second, which input, swap and drawing share.
enum {
    SQUASH_DURATION = 8,
    ENTRY_HELP_PARTY = 15,
    ENTRY_HELP_ALONE = 16,
    ENTRY_PICK_FIRST = 17,
    ENTRY_PICK_SECOND = 18,
    CURSOR_FRAME = 30,
    CURSOR_HELD_ROW = 8,
    SORT_CURSOR_STEP_TIME = 8,
    ARROW_STEP_TIME = 11,
};

TextWindow* win(SortScreen* s, int32_t slot) { return (TextWindow*)s->base.task.children[slot]; }

void showPage(SortScreen* s, int32_t page, int32_t show) { STSTATUS_showPage(&s->base, s->pages, page, show); }
void go(SortScreen* s, int32_t substate) { s->base.task.setSubstate(&s->base.task, substate); }
void say(SortScreen* s, int32_t slot, int32_t entry) { STSTATUS_setText(win(s, slot), STSTATUS_menuText(), entry); }

// One step from `page`, wrapping within the party, skipping `skip`.
int32_t stepPage(int32_t page, int32_t delta, int32_t count, int32_t skip) {
    // Adding count keeps the sum from going negative before the remainder: with three members,
    // page 0 and delta -1 give (0 - 1 + 3) % 3 = 2. The loop needs some page other than skip to
    // land on, so a caller passing a real page as skip must have at least two members. With
    // exactly two, a step from the other page passes over skip and ends where it began.
    do page = (page + delta + count) % count;
    while (page == skip);
    return page;
}

void pickFirst(SortScreen* s) {
    const int32_t count = s->base.count;
    const int32_t was = s->cursor;
    // The skip of -1 matches no page, so this cursor can reach the whole party.
    if (const int32_t delta = padStep()) s->cursor = stepPage(s->cursor, delta, count, -1);
    if (s->cursor != was) SOUND.playSound(MENU_SOUND_MOVE);
    if (STSTATUS_pressed(BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        s->arrowShown = 1;
        go(s, 7);
        say(s, SW_TITLE, ENTRY_PICK_SECOND);
        s->first = s->cursor;
        // The second cursor starts on the next page round: with three members and first on 2, (2 +
        // 1 + 3) % 3 puts it on 0.
        s->second = stepPage(s->first, 1, count, s->first);
    } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        s->cursorShown = 0;
        go(s, 20);
    }
}

void pickSecond(SortScreen* s) {
    const int32_t was = s->second;
    // Passing first as the page to skip keeps the two picks different, which the swap and the page
    // masks count on.
    if (const int32_t delta = padStep()) s->second = stepPage(s->second, delta, s->base.count, s->first);
    if (s->second != was) SOUND.playSound(MENU_SOUND_MOVE);
    if (STSTATUS_pressed(BUTTON_CONFIRM)) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        // The text of both pages is taken away before their panels fold; substate 9 brings it back
        // once they are open again.
        showPage(s, s->first, 0);
        showPage(s, s->second, 0);
        s->base.fade.duration = SQUASH_DURATION;
        startFade(&s->base.fade, 0);
        say(s, SW_TITLE, ENTRY_PICK_FIRST);
        go(s, 8);
    } else if (STSTATUS_pressed(BUTTON_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        s->arrowShown = 0;
        say(s, SW_TITLE, ENTRY_PICK_FIRST);
        go(s, 6);
    }
}

// The party order is written here and nowhere else.
void swapMembers(SortScreen* s) {
    // The first member is kept in m because the next line overwrites its place in the party.
    const int32_t m = GAME.funcs.getPartyMember(s->first);
    GAME.party[s->first] = GAME.funcs.getPartyMember(s->second);
    GAME.party[s->second] = m;
    // Picture frames are kept per page, not per member, so both pages restart at 0 for their new
    // members.
    s->base.frames[s->first] = s->base.frames[s->second] = 0;
}

void closeStart(SortScreen* s) {
    // The last page that is open: two members give 1, which leads to substate 22, and a count
    // above three is held at page 2.
    const int32_t last = s->base.count < 1 ? 0 : s->base.count > 3 ? 2 : s->base.count - 1;
    STSTATUS_hide(win(s, SW_HELP));
    startFade(&s->base.pageFades[last], 0);
    showPage(s, last, 0);
    startFade(&s->base.fades[1], 0);
    go(s, 21 + last);
}

void foldFirst(SortScreen* s) {
    startFade(&s->base.pageFades[0], 0);
    startFade(&s->base.fades[0], 0);
    STSTATUS_hide(win(s, SW_TITLE));
    showPage(s, 0, 0);
    go(s, 24);
}

void runSortScreen(SortScreen* s) {
    PagedScreen* b = &s->base;
    PanelAnim* P = b->pageFades;
    PanelAnim* F0 = &b->fades[0];
    PanelAnim* F1 = &b->fades[1];
    Task* t = &b->task;
    switch (t->substate) {
        case 0:
            // A lone member gets F1, the help panel, together with its page. In a larger party F0
            // opens with the first page and F1 waits for the last.
            updateFade(b->count == 1 ? F1 : F0);
            if (!updateFade(&P[0])) return;
            showPage(s, 0, 1);
            if (b->count <= 1) {
                say(s, SW_HELP, ENTRY_HELP_ALONE);
                go(s, 15);
                return;
            }
            say(s, SW_TITLE, ENTRY_PICK_FIRST);
            startFade(&P[1], 1);
            go(s, 1);
            return;
        case 1:
            if (b->count == 2) updateFade(F1);
            if (!updateFade(&P[1])) return;
            showPage(s, 1, 1);
            if (b->count == 2) {
                say(s, SW_HELP, ENTRY_HELP_PARTY);
                go(s, 5);
                return;
            }
            startFade(&P[2], 1);
            go(s, 2);
            return;
        case 2:
            updateFade(&P[2]);
            if (!updateFade(F1)) return;
            showPage(s, 2, 1);
            say(s, SW_HELP, ENTRY_HELP_PARTY);
            go(s, 5);
            return;
        case 5:
        case 15:
            // Substate 5 leads to 6 and 15 leads to 16. In 16 the flag shows nothing, since the
            // drawing places a cursor in 6, 7 and 8 alone.
            s->cursorShown = 1;
            go(s, t->substate + 1);
            return;
        case 6:
            pickFirst(s);
            return;
        case 7:
            pickSecond(s);
            return;
        case 8:
            // The swap waits for the end of the fold, so the members change between folding and
            // unfolding and not in plain view.
            if (!updateFade(&b->fade)) return;
            startFade(&b->fade, 1);
            s->arrowShown = 0;
            swapMembers(s);
            go(s, 9);
            return;
        case 9:
            if (!updateFade(&b->fade)) return;
            showPage(s, s->first, 1);
            showPage(s, s->second, 1);
            go(s, 6);
            return;
        case 16:
            if (STSTATUS_pressed(BUTTON_CANCEL)) go(s, 20);
            return;
        case 20:
            closeStart(s);
            return;
        case 21:
            updateFade(F1);
            if (updateFade(&P[0])) t->setState(t, TASK_DESTROY);
            return;
        case 22:
        case 23:
            // Substate 22 folds page 1 and 23 folds page 2. F1 was started in the same call with
            // the same duration of 10, so its end stands for both.
            updateFade(&P[t->substate - 21]);
            if (!updateFade(F1)) return;
            if (t->substate == 22) {
                foldFirst(s);
            } else {
                startFade(&P[1], 0);
                showPage(s, 1, 0);
                go(s, 25);
            }
            return;
        case 24:
            updateFade(&P[0]);
            if (updateFade(F0)) t->setState(t, TASK_DESTROY);
            return;
        case 25:
            if (updateFade(&P[1])) foldFirst(s);
            return;
        default:
            return;
    }
}

void drawSortScreen(SortScreen* s) {
    SpriteDrawer* bound = SPRITE_DRAWER;
    PagedScreen* b = &s->base;
    const int32_t sub = b->task.substate;
    const uint8_t* menuSheet = STSTATUS_sheet(FMENU_SHEET_FILE);
    // The frame runs from 0 to 7 and is used as a palette row; row 8 is kept for a cursor that is
    // held.
    STSTATUS_stepTimed(&s->cursorFrame, &s->cursorTime, SORT_CURSOR_STEP_TIME, 7);
    SpriteDrawer* d = STSTATUS_drawer(b->layer, b->depth);
    d->setTexture(640, 256);
    auto cursorAt = [&](int32_t page, int32_t row, bool squashed) {
        // A squashed cursor follows its page's fold through fade.level and is left out when
        // STSTATUS_scalePanel returns false. The full scale is set again after the draw, or the
        // fold would carry over to what is drawn next.
        if (squashed && !STSTATUS_scalePanel(b->fade.level, 0, 37 + FMENU_PAGE_STEP * page, false, true)) return;
        d->setClutRow(row);
        d->draw(menuSheet, CURSOR_FRAME, 0, 17 + FMENU_PAGE_STEP * page);
        d->setScale(4096, 4096, 4096);
    };
    if (s->cursorShown) {
        if (sub == 6) cursorAt(s->cursor, s->cursorFrame, false);
        if (sub == 7) {
            cursorAt(s->second, s->cursorFrame, false);
            cursorAt(s->first, CURSOR_HELD_ROW, false);
        }
        if (sub == 8) {
            cursorAt(s->first, CURSOR_HELD_ROW, true);
            cursorAt(s->second, CURSOR_HELD_ROW, true);
        }
        d->setClutRow(0);
    }
    // One bit for each page in the fold: picks 0 and 2 give 1 | 4 = 5. Outside substates 8 and 9
    // the mask is 0, so no page is squashed.
    const int32_t squashed = sub == 8 || sub == 9 ? (1 << s->first) | (1 << s->second) : 0;
    STSTATUS_drawSquashedPages(b, squashed, b->fade.level);
    STSTATUS_drawTitlePanel(b);
    STSTATUS_drawMessageBar(b, 0, nullptr, nullptr);
    if (s->arrowShown) {
        STSTATUS_stepTimed(&s->arrowFrame, &s->arrowTime, ARROW_STEP_TIME, 7);
        d = STSTATUS_drawer(b->layer, 0);
        d->setTexture(640, 256);
        d->setClutRow(s->arrowFrame);
        // The mask makes the order of the picks irrelevant: 3 is pages 0 and 1, 6 is pages 1 and
        // 2, and 5 is the outer two, which need a different frame.
        const int32_t pair = (1 << s->first) | (1 << s->second);
        if (pair == 3) d->draw(menuSheet, 41, 147, 34);
        if (pair == 6) d->draw(menuSheet, 41, 147, 79);
        if (pair == 5) d->draw(menuSheet, 40, 147, 34);
        d->setClutRow(0);
    }
    // The drawer that was bound on entry is put back, so drawing that follows does not go on with
    // this screen's settings.
    if (bound && bound != d) bound->bind(bound);
}

}  // namespace

Task* STSTATUS_createSortScreen(FieldMenuScreen* menu, int32_t) {
    return STSTATUS_createScreen(STSTATUS_updateSortScreen, sizeof(SortScreen), SW_COUNT, menu, SORT_SCREEN_DEPTH);
}

void STSTATUS_updateSortScreen(Task* task, Task** children) {
    SortScreen* s = (SortScreen*)task;
    PagedScreen* b = &s->base;
    switch (task->state) {
        case TASK_FIRST: {
            task->nextState(task);
            b->count = STSTATUS_countMembers();
            for (int32_t m = 0; m < b->count; m++) b->pageFades[m].duration = 10;
            startFade(&b->pageFades[0], 1);
            // Both panels are armed here, but they move only as runSortScreen updates them, which
            // is how F1 can wait for the last page.
            for (PanelAnim* f : {&b->fades[0], &b->fades[1]}) {
                f->duration = 10;
                startFade(f, 1);
            }
            b->fade.duration = SQUASH_DURATION;
            startFade(&b->fade, 0);
            const int16_t layer = (int16_t)b->layer;
            TextWindow* title = createTextWindow(layer, 1, STSTATUS_layout[11].x, STSTATUS_layout[11].y);
            children[SW_TITLE] = title ? &title->task : nullptr;
            TextWindow* help = createTextWindow(layer, 1, STSTATUS_layout[12].x, STSTATUS_layout[12].y);
            children[SW_HELP] = help ? &help->task : nullptr;
            STSTATUS_createPages(b, children + SW_PAGES, s->pages);
            return;
        }
        case TASK_RUNNING:
            runSortScreen(s);
            drawSortScreen(s);
            return;
        default:
            return;
    }
}
