// The entry list: one partner's form entries three rows at a time, with the
// selected form's level, stats (the partner's totals plus the form's own,
// capped at 999), resistances and skills. It only shows.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"

namespace {

// Runs as a task: the first update gathers the partner's form ids and creates the windows and the
// cursor, and later updates run the substates and then draw. One fade drives the whole list: text
// appears once it is fully open, and the task ends once it has closed again. The selected form is
// found from scroll plus cursor, and a change of either rewrites rows and details together.
// Closing goes through a function pointer in the list, which starts the fade down and leaves the
// ending to the closing substate.
enum { LIST_OPENING = 0, LIST_SHOWING = 1, LIST_INPUT = 2 };
int32_t rowY(int32_t row) { return 49 + 14 * row; }

// The cursor counts visible rows, not entries: with scroll 2 and cursor 1 the selected id is
// ids[3].
int32_t selectedId(const LabEntryList* l) { return l->ids[l->scroll + l->cursor]; }

void fill(LabEntryList* l, Task** children) {
    TextWindow* title = (TextWindow*)children[LAB_LIST_TITLE];
    if (title) labSetString(title, LAB_TEXT_BASE, l->count ? 31 : 30);
    int32_t battleForm = labBattleForm(l->partner);
    for (int r = 0; r < LAB_LIST_ROWS; r++) {
        TextWindow* w = (TextWindow*)children[LAB_LIST_OPTIONS + r];
        if (!w) continue;
        int32_t id = l->ids[l->scroll + r];
        // Ids 0 to 2 are not shown as forms. The test is on the id and not on the count, so places
        // past the last entry must hold 2 or less to read as empty.
        if (id > 2) {
            labShowFormText(&w->task, LAB_NAME_TEXT_BASE, id);
            // The battle form stands out by its palette. The other rows are set back to 0 because
            // the same windows show new ids after a scroll.
            w->setPalette(w, id == battleForm ? 1 : 0);
        } else if (r == 0) {
            labSetString(w, LAB_TEXT_BASE, 27);
            w->setPalette(w, 0);
        } else {
            w->setVisible(w, 0);
        }
    }
    int32_t id = selectedId(l);
    if (id == 0)
        labHideDetails(&children[LAB_LIST_NAME]);
    else
        labFillDetails(&children[LAB_LIST_NAME], l->partner, id);
}

void showList(LabEntryList* l, Task** children, int32_t show) {
    if (show) {
        fill(l, children);
        return;
    }
    // Everything before the cursor's place is hidden as a text window, so a child of another kind
    // has to come at or after LAB_LIST_CURSOR.
    for (int i = 0; i < LAB_LIST_CURSOR; i++) labHideWindow(children[i]);
}

void listCreateWindows(LabEntryList*, Task** children) {
    labWindow(&children[LAB_LIST_TITLE], 1, 174, 21);
    for (int r = 0; r < LAB_LIST_ROWS; r++) labWindow(&children[LAB_LIST_OPTIONS + r], 1, 167, rowY(r));
    labCreateDetails(&children[LAB_LIST_NAME], 235, 1);
}

void gather(LabEntryList* l) {
    // The slots start at -1, so a slot that is not written ends the loop below.
    int32_t slots[3] = {-1, -1, -1};
    GAME.funcs.getPartnerSlots(l->partner, slots);
    int32_t slotted = 0;
    // Stops at the first slot without a form: slots 40, 0, 52 give just 40 here, and 52 can still
    // come in through the full entry list.
    for (int i = 0; i < 3 && slots[i] >= 3; i++) l->ids[slotted++] = slots[i];
    l->count = slotted;
    if (!l->allEntries) return;
    static int32_t entries[PARTNER_LIST_MAX];
    GAME.funcs.listPartnerEntries(l->partner, entries);
    // The limit keeps the last three places of ids free of entries.
    for (int i = 0; i < PARTNER_LIST_MAX && l->count < LAB_LIST_IDS - 3; i++) {
        int32_t id = entries[i];
        if (id <= 2) continue;
        bool listed = false;
        // Compares with the slotted ids at the front only, so that a form in a slot is not listed
        // a second time.
        for (int k = 0; k < slotted; k++) listed = listed || l->ids[k] == id;
        if (!listed) l->ids[l->count++] = id;
    }
}

void moveCursor(Task** children, int32_t cursor, int32_t visible) {
    Cursor* c = (Cursor*)children[LAB_LIST_CURSOR];
    if (!c) return;
    c->setPos(c, 154, rowY(cursor));
    c->setVisible(c, visible);
}

void listInput(LabEntryList* l, Task** children) {
    if (l->count > 0) {
        uint16_t moved = labPadMoved();
        // The move is worked out on copies, so the old values are still there to tell whether
        // anything changed.
        int32_t cursor = l->cursor, scroll = l->scroll;
        if (moved & LAB_UP) {
            if (cursor > 0)
                cursor--;
            else if (scroll > 0)
                scroll--;
        }
        if (moved & LAB_DOWN) {
            // A list shorter than the page stops at its last entry. Otherwise the cursor goes to
            // the bottom row first and then the list scrolls: with five entries and three rows,
            // scroll ends at 5 - 3 = 2.
            if (l->count < LAB_LIST_ROWS) {
                if (cursor < l->count - 1) cursor++;
            } else if (cursor < LAB_LIST_ROWS - 1) {
                cursor++;
            } else if (scroll < l->count - LAB_LIST_ROWS) {
                scroll++;
            }
        }
        ScrollBar* bar = (ScrollBar*)children[LAB_LIST_SCROLL_BAR];
        // Must come before l->scroll is overwritten, or the change would no longer be seen.
        if (scroll != l->scroll && bar) bar->setPos(bar, scroll);
        if (cursor != l->cursor || scroll != l->scroll) {
            l->cursor = cursor;
            l->scroll = scroll;
            SOUND.playSound(MENU_SOUND_CURSOR);
            fill(l, children);
            moveCursor(children, cursor, 1);
        }
    }
    // Outside the count test, so an empty list can be closed too.
    if (l->closable && (labPadPressed() & LAB_CANCEL)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        l->close(l);
        // The close routine hides the windows and the cursor; the scroll bar is a task of its own
        // and is ended here.
        if (Task* bar = children[LAB_LIST_SCROLL_BAR]) bar->setState(bar, TASK_DESTROY);
    }
}

void runList(LabEntryList* l, Task** children) {
    Task* t = &l->task;
    const LabFuncs& f = STGVKLAB_data.funcs;
    f.updateFade(&l->fade);
    switch (t->substate) {
        case LIST_OPENING:
            f.startFade(&l->fade, 1);
            t->nextSubstate(t);
            break;
        case LIST_SHOWING:
            // Text waits for the fully open panel, so it does not stand on a frame that is still
            // growing.
            if (!labPanelOpen(&l->fade)) break;
            showList(l, children, 1);
            moveCursor(children, l->cursor, 1);
            // A bar is needed only when there is something to scroll, and the child test prevents
            // a second one.
            if (l->count > LAB_LIST_ROWS && !children[LAB_LIST_SCROLL_BAR]) {
                ScrollBar* bar = menuCreateScrollBar(&STGVKLAB_kit);
                if (bar) {
                    bar->setX(bar, 290, 12);
                    bar->setRange(bar, 53, 85);
                    bar->setCount(bar, LAB_LIST_ROWS, l->count);
                    bar->setPos(bar, 0);
                    children[LAB_LIST_SCROLL_BAR] = &bar->task;
                }
            }
            t->nextSubstate(t);
            break;
        case LIST_INPUT:
            listInput(l, children);
            break;
        case LAB_LIST_CLOSING:
            if (labPanelClosed(&l->fade)) t->setState(t, TASK_DESTROY);
            break;
        // Input is not read here; the list stays on screen without its cursor until the substate
        // is changed to LAB_LIST_RESUME or another one.
        case LAB_LIST_HELD:
            moveCursor(children, l->cursor, 0);
            break;
        case LAB_LIST_RESUME:
            moveCursor(children, l->cursor, 1);
            t->setSubstate(t, LIST_INPUT);
            break;
    }
    // The two upper panels have no running fade of their own. Copying the level makes them open
    // and close in step with the details panel.
    l->titlePanel.level = l->fade.level;
    l->listPanel.level = l->fade.level;
}

void drawList(LabEntryList* l) {
    int32_t d = l->depth;
    labDrawPanelFrame(&l->titlePanel, d, 0, 32, 146, 15, 320, 21, 0);
    labDrawPanelFrame(&l->listPanel, d, 0, 34, 146, 42, 320, 69, 0);
    // The list panel copies the fade's level: fully open is its level alone.
    if (l->listPanel.level >= PANEL_LEVEL_MAX) {
        int32_t now = GFX.funcs.getTime();
        // The arrows share one blink flag, which flips once more than 7 time units have passed.
        if (now - l->blinkTime > 7) {
            l->blinkTime = now;
            l->blink ^= 1;
        }
        if (l->blink) {
            labDrawer(d, 0);
            if (l->scroll > 0) SPRITE_DRAWER->draw(labSheet(), 52, 291, 45);
            // With five entries the lower arrow shows at scroll 0 and 1 and is gone at 2. A short
            // list gives a limit of 0 or less, so it gets no arrow.
            if (l->scroll < l->count - LAB_LIST_ROWS) SPRITE_DRAWER->draw(labSheet(), 53, 291, 85);
        }
    }
    if (l->count <= 0 || !l->fade.level) return;
    labDrawPanelFrame(&l->fade, d, 0, 42, 84, 100, 320, 164, 0);
    // A lower depth is nearer the front, so the icons go one step before their panel.
    labDrawDetailIcons(&l->fade, d - 1, l->partner, selectedId(l), 320, 164);
}

}  // namespace

// Stores the settings and nothing more; the ids and windows are made in the task's first update.
// Returns null when the task can't be created.
Task* STGVKLAB_createEntryList(int32_t partner, int32_t allEntries, int32_t closable) {
    LabEntryList* l = (LabEntryList*)createTask(STGVKLAB_updateEntryList, (int32_t)sizeof(LabEntryList),
                                                LAB_LIST_CHILDREN * (int32_t)sizeof(Task*));
    if (!l) return nullptr;
    l->partner = partner;
    l->allEntries = allEntries;
    l->closable = closable;
    l->layer = MENU_LAYER;
    l->depth = 2;
    l->close = STGVKLAB_closeEntryList;
    return &l->task;
}

void STGVKLAB_updateEntryList(Task* task, Task** children) {
    LabEntryList* l = (LabEntryList*)task;
    switch (task->state) {
        case TASK_FIRST: {
            gather(l);
            listCreateWindows(l, children);
            Cursor* c = createCursor(MENU_LAYER, 1, 154, (int16_t)rowY(l->cursor));
            if (c) {
                // Stays hidden until the panel has opened and runList places it.
                c->setVisible(c, 0);
                children[LAB_LIST_CURSOR] = &c->task;
            }
            l->titlePanel.duration = l->listPanel.duration = l->fade.duration = 10;
            task->nextState(task);
            return;
        }
        case TASK_RUNNING:
            runList(l, children);
            drawList(l);
            return;
    }
}

// Takes its children from the task, so the list pointer is enough to call it. Text and cursor go
// at once while the frames fade, and runList destroys the task when the fade has closed.
void STGVKLAB_closeEntryList(LabEntryList* l) {
    STGVKLAB_data.funcs.startFade(&l->fade, 0);
    showList(l, l->task.children, 0);
    moveCursor(l->task.children, l->cursor, 0);
    l->task.setSubstate(&l->task, LAB_LIST_CLOSING);
}
