// The confirmation page: the name and the chosen team with its portraits,
// a yes/no question, then a short registration counting 1 to 100 with a
// bar, a closing message and a two-second wait before it reports done.
#include <cstring>

#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "menus/player_name.h"
#include "pc/partner_registry.h"
#include "pc/partner_art.h"

namespace {

// Asks for a last yes or no on the name and team, then plays a counted registration before
// reporting the page as kept. The first update makes the windows and parks the page hidden; the
// screen must fill in the choice and the name before unhiding it, because showing reads both. From
// then on the substate drives everything: the question, the count, the wait, and an answer that is
// held until the screen reacts. After a kept answer the screen asks for the close, which shrinks
// the panels and destroys the task.
enum { REGISTERING = 1, DONE_WAIT = 2, FINAL_WAIT = 120, BAR_WIDTH = 152 };
const uint8_t BAR_LEFT[3] = {127, 50, 242};
const uint8_t BAR_RIGHT[3] = {209, 47, 222};

// The cursor is not a text window, so loops that treat slots as text windows stop before this one.
// It may be null.
Cursor* cursorOf(Task** w) { return (Cursor*)w[CONFIRM_WIN_CURSOR]; }

// The name from its first non-blank character, as game text.
void showName(NameConfirm* c, Task* window) {
    TextWindow* w = (TextWindow*)window;
    // The name is null when the screen has no name entry; the window is then left as it was.
    if (!w || !c->name) return;
    uint8_t chars[2 * NAME_ENTRY_CHARS + 2] = {};
    int32_t first = 0;
    while (first < NAME_ENTRY_CHARS && c->name[first] == NAME_BLANK) first++;
    // Characters take two bytes. With two leading blanks the copy starts at byte 4 and is two
    // characters shorter, and the zeroed rest of the buffer ends the text. A wholly blank name
    // copies nothing.
    memcpy(chars, c->name + first, 2 * (size_t)(NAME_ENTRY_CHARS - first));
    static uint8_t text[2 * NAME_ENTRY_CHARS + 2];
    memset(text, 0, sizeof text);
    convertText(text, chars, 1);
    w->setText(w, text);
    w->setVisible(w, 1);
}

void showWindows(NameConfirm* c, Task** w, int32_t show) {
    if (!show) {
        for (int32_t i = 0; i < CONFIRM_WIN_CURSOR; i++) plnHide(w[i]);
        if (Cursor* k = cursorOf(w)) k->setVisible(k, 0);
        return;
    }
    plnSay(w[CONFIRM_WIN_TITLE], PLNMET_TEXT_BASE, 21);
    showName(c, w[CONFIRM_WIN_NAME]);
    plnSay(w[CONFIRM_WIN_PACK], PLNMET_TEXT_BASE, plnTeamEntry(c->choice, 0));
    plnSay(w[CONFIRM_WIN_MESSAGE], PLNMET_TEXT_BASE, 22);
    plnSay(w[CONFIRM_WIN_YES], PLNMET_TEXT_BASE, 23);
    plnSay(w[CONFIRM_WIN_NO], PLNMET_TEXT_BASE, 24);
    if (Cursor* k = cursorOf(w)) {
        // Answer 0 is at y 185 and answer 1 at y 199, the heights of the yes and no windows.
        k->setPos(k, 90, 185 + 14 * c->cursor);
        k->setVisible(k, 1);
    }
}

// Showing starts the question afresh, with the cursor on yes and the portraits at their first
// frame. Resetting the substate matters after a PAGE_BACK, which would otherwise send the player
// straight back again.
void hideConfirm(NameConfirm* c, int32_t hide) {
    if (hide) {
        c->task.state = TASK_LEAVING;
        showWindows(c, c->task.children, 0);
        return;
    }
    c->task.state = TASK_RUNNING;
    c->task.substate = 0;
    c->frames[0] = c->frames[1] = c->frames[2] = 0;
    c->cursor = 0;
    showWindows(c, c->task.children, 1);
}

// Just marks the request; the next runConfirm starts the fades. The page must still be running,
// since a hidden page does not reach runConfirm.
void closeConfirm(NameConfirm* c) { c->task.substate = CONFIRM_CLOSING; }

void showProgress(NameConfirm* c, Task** w) {
    TextWindow* p = (TextWindow*)w[CONFIRM_WIN_PROGRESS];
    if (!p) return;
    p->setNumber(p, 1, c->progress);
    p->setRightAlign(p, 1);
    p->setVisible(p, 1);
}

void runConfirm(NameConfirm* c, Task** w) {
    Task* t = &c->task;
    NameButtons b = nameButtonsOf(0);
    switch (t->substate) {
        default: {
            int32_t cursor = c->cursor;
            if (b.pressed & (1u << NAME_BUTTON_UP))
                cursor = 0;
            else if (b.pressed & (1u << NAME_BUTTON_DOWN))
                cursor = 1;
            if (cursor != c->cursor) {
                c->cursor = cursor;
                SOUND.playSound(MENU_SOUND_CURSOR);
                if (Cursor* k = cursorOf(w)) k->setPos(k, 90, 185 + 14 * cursor);
            }
            // Tested after the cursor has moved, so Down and Confirm pressed in the same update
            // answer no.
            if (b.pressed & (1u << NAME_BUTTON_CONFIRM)) {
                SOUND.playSound(MENU_SOUND_ANSWER);
                if (c->cursor == 0) {
                    t->substate = REGISTERING;
                    c->progress = 0;
                    plnHide(w[CONFIRM_WIN_YES]);
                    plnHide(w[CONFIRM_WIN_NO]);
                    if (Cursor* k = cursorOf(w)) k->setVisible(k, 0);
                    plnSay(w[CONFIRM_WIN_MESSAGE], PLNMET_TEXT_BASE, 29);
                    plnSay(w[CONFIRM_WIN_PROGRESS], PLNMET_TEXT_BASE, 25);
                    showProgress(c, w);
                } else {
                    t->substate = PAGE_BACK;
                }
            } else if (b.pressed & (1u << NAME_BUTTON_CANCEL)) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                t->substate = PAGE_BACK;
            }
            return;
        }
        case REGISTERING:
            // Counting starts from 0, so updates 1 to 100 tick. Update 101 finds 101, puts the
            // value back to 100, changes the message and starts the wait.
            if (++c->progress <= 100) {
                SOUND.playSound(MENU_SOUND_TICK);
            } else {
                c->progress = 100;
                plnSay(w[CONFIRM_WIN_MESSAGE], PLNMET_TEXT_BASE, 30);
                SOUND.playSound(PLNMET_SOUND_DONE);
                t->setSubstate(t, DONE_WAIT);
            }
            showProgress(c, w);
            return;
        case DONE_WAIT:
            // From a step of 0, the 121st update is the one that reports the page as kept.
            if (++t->step > FINAL_WAIT) t->substate = PAGE_KEPT;
            return;
        case CONFIRM_CLOSING:
            STPLNMET_funcs.startFade(&c->tweenA, 0);
            STPLNMET_funcs.startFade(&c->tweenB, 0);
            showWindows(c, w, 0);
            t->substate = CONFIRM_CLOSING + 1;
            return;
        case CONFIRM_CLOSING + 1:
            STPLNMET_funcs.updateFade(&c->tweenA);
            // Both fades have the same starting values and begin together, so the end of the
            // second stands for both.
            if (STPLNMET_funcs.updateFade(&c->tweenB)) t->setState(t, TASK_DESTROY);
            return;
        // These need their own case: in the default branch the page would go on taking answers
        // while the screen has yet to react.
        case PAGE_KEPT:
        case PAGE_BACK:
            return;
    }
}

// Stretches one axis about the pivot, with 4096 as full size, so a level of 2048 draws at half. At
// full level the scale is reset and the pivot is not touched.
void scaled(SpriteDrawer* d, const PanelAnim& a, int32_t px, int32_t py, int32_t vertical) {
    if (a.level >= PANEL_LEVEL_MAX) {
        d->setScale(4096, 4096, 4096);
        return;
    }
    if (vertical)
        d->setScale(4096, a.level, 4096);
    else
        d->setScale(a.level, 4096, 4096);
    d->setPivot(px, py);
}

void drawConfirm(NameConfirm* c) {
    int32_t time = GFX.funcs.getTime();
    const uint8_t* sheet = plnSheet(PLNMET_SHEET_FILE);
    SpriteDrawer* d = plnDrawer(c->depth, 640, 256);
    if (time - c->clutTime > 4) {
        c->clutTime = time;
        c->clutRow = (c->clutRow + 1) % 14;
    }
    if (c->tweenA.level != 0) {
        scaled(d, c->tweenA, 55, 66, 0);
        d->setClutRow(c->clutRow);
        d->draw(sheet, 6, 55, 47);
        d->setClutRow(0);
        d->draw(sheet, 2, 55, 47);
        d->setScale(4096, 4096, 4096);
    }
    bool step = time - c->frameTime > 12;
    if (step) c->frameTime = time;
    const int32_t* members = pcStarterParty(c->choice);
    for (int32_t i = 0; i < 3; i++)
        if (step && members[i] >= 0) c->frames[i] = pcPartnerStepNext(members[i], c->frames[i]);
    if (c->tweenB.level != 0) {
        // The portraits are drawn without scaling, so they wait for the fully open panel. p and d
        // are the same shared drawer, hence the new plnDrawer call after them.
        if (c->tweenB.level >= PANEL_LEVEL_MAX) {
            SpriteDrawer* p = plnDrawer(c->depth, 320, 256);
            for (int32_t i = 0; i < 3; i++)
                if (members[i] >= 0)
                    pcPartnerDraw(p, plnSheet(PLNMET_KEYS_SHEET_FILE), members[i], c->frames[i], 87 + 56 * i, 108);
        }
        d = plnDrawer(c->depth - 1, 640, 256);
        scaled(d, c->tweenB, 160, 120, 1);
        d->draw(sheet, 10, 55, 89);
        d->setLayerId(PLNMET_LAYER, c->depth);
        d->draw(sheet, 9, 55, 89);
        scaled(d, c->tweenB, 160, 190, 1);
        d->draw(sheet, 1, 0, 162);
        d->setScale(4096, 4096, 4096);
    }
    if (c->task.substate == REGISTERING || c->task.substate == DONE_WAIT) {
        d = plnDrawer(c->depth - 1, 640, 256);
        d->draw(sheet, 55, 81, 191);
        // The bar's width in the console's fixed point: 41 per cent step of
        // 4096, full at 100.
        int32_t width = c->progress >= 100 ? BAR_WIDTH : BAR_WIDTH * 41 * c->progress / 4096;
        plnGouraud(c->layer, c->depth - 1, 84, 194, 84 + width, 206, BAR_LEFT, BAR_RIGHT, 0);
    }
}

}  // namespace

NameConfirm* STPLNMET_createConfirm(PlayerNameScreen* screen) {
    NameConfirm* c = (NameConfirm*)createTask(STPLNMET_updateConfirm, (int32_t)sizeof(NameConfirm),
                                              CONFIRM_WINDOWS * (int32_t)sizeof(Task*));
    if (!c) return nullptr;
    c->screen = screen;
    c->layer = PLNMET_LAYER;
    c->depth = PLNMET_PAGE_DEPTH;
    c->hide = hideConfirm;
    c->close = closeConfirm;
    return c;
}

void STPLNMET_updateConfirm(Task* task, Task** children) {
    NameConfirm* c = (NameConfirm*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        struct Place {
            int32_t slot, x, y, palette;
        } places[] = {{CONFIRM_WIN_TITLE, 32, 26, 4},   {CONFIRM_WIN_NAME, 97, 66, 1}, {CONFIRM_WIN_PACK, 64, 96, 1},
                      {CONFIRM_WIN_MESSAGE, 90, 169, 1}, {CONFIRM_WIN_YES, 107, 185, 1}, {CONFIRM_WIN_NO, 107, 199, 1},
                      {CONFIRM_WIN_PROGRESS, 227, 169, 1}};
        for (const Place& p : places)
            if (!children[p.slot]) children[p.slot] = plnWindow(1, p.x, p.y, p.palette);
        if (!children[CONFIRM_WIN_CURSOR]) {
            if (Cursor* k = createCursor(PLNMET_LAYER, c->depth - 2, 90, 185)) {
                k->setPalette(k, 1);
                k->setVisible(k, 0);
                children[CONFIRM_WIN_CURSOR] = &k->task;
            }
        }
        // No opening fade is started on this page, so these values decide how the panels look
        // until the close.
        c->tweenA = PanelAnim{10, 0, PANEL_LEVEL_MAX, 0};
        c->tweenB = PanelAnim{10, 0, PANEL_LEVEL_MAX, 0};
        // Must come after nextState, so that the parked state is the one that stays.
        hideConfirm(c, 1);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    runConfirm(c, children);
    // runConfirm may just have set the task to be destroyed, and then nothing more is drawn.
    if (task->state == TASK_RUNNING) drawConfirm(c);
}
