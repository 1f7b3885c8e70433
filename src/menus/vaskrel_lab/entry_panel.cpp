// The entry panel: every form entry of the partner in a two-column grid
// with the selected form's details. A form not yet slotted goes into the
// slot being changed and the three slots are written at once; when the form
// replaced was the battle form, the player chooses the new one among the
// slots, or none.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"

namespace {

// Runs as a task with two fades, one for the grid with its details and one for the box where a new
// battle form is chosen. The first update copies the partner's slots and entries into the panel,
// and from then on the grid works on those copies. Confirming a form changes the slot copy and
// writes the three slots back; the choice box follows only if the old form was the battle form.
// Both ways out return to the opening substate with step set to 1, where the task is destroyed as
// soon as the grid's fade is at rest.
enum {
    OPEN = 0,
    GRID = 1,
    CHOICE_OPEN = 2,
    CHOICE_FILL = 3,
    CHOICE = 4,
    CHOICE_LEAVE = 5,
    CHOICE_CLOSED = 6,
};
// Options 0 to 2 are the slot numbers themselves, so 3 is the first number free to mean no battle
// form.
enum { PAGE_ROWS = 5, NO_FORM_OPTION = 3 };

// Half the entries rounded up, as an odd last entry needs its own row: 9 entries give 9 - 4 = 5
// rows and 11 give 6.
int32_t gridRows(const LabEntryPanel* p) { return p->entryCount - p->entryCount / 2; }

int32_t cellId(const LabEntryPanel* p, int32_t row, int32_t col) {
    // Entries run left to right, then down: scroll 2, row 1, column 1 is entry 3 * 2 + 1 = 7. A
    // place outside the array gives 0, which callers treat as an empty cell.
    int32_t at = (p->scroll + row) * 2 + col;
    return at >= 0 && at < PARTNER_LIST_MAX ? p->entries[at] : 0;
}

int32_t selectedId(const LabEntryPanel* p) { return cellId(p, p->row, p->col); }

bool slotted(const LabEntryPanel* p, int32_t id) { return id == p->slots[0] || id == p->slots[1] || id == p->slots[2]; }

// An option names a slotted form; an empty slot (an edited save) offers
// nothing to choose.
bool optionValid(const LabEntryPanel* p, int32_t option) { return option == NO_FORM_OPTION || p->slots[option] > 2; }

void entryCreateWindows(Task** children) {
    // Window i stands at column i % 2 and row i / 2, so cell 5 goes to x 172, y 50. showPanel and
    // drawPanel count the cells the same way and must stay in step.
    for (int i = 0; i < LAB_GRID_CELLS; i++)
        labWindow(&children[LAB_PANEL_ENTRIES + i], 1, 39 + 133 * (i % 2), 22 + 14 * (i / 2));
    labCreateDetails(&children[LAB_PANEL_NAME], 245, 5);
    // labCreateDetails sets the depth of its own windows; the grid cells get the same depth here.
    for (int i = 0; i < LAB_GRID_CELLS; i++)
        if (TextWindow* w = (TextWindow*)children[LAB_PANEL_ENTRIES + i]) w->setDepth(w, 5);
    // The options and the help stand on the choice box, so they are drawn
    // in front of it.
    for (int i = 0; i < 4; i++) labWindow(&children[LAB_PANEL_OPTIONS + i], 1, 167, 131 + 14 * i);
    labWindow(&children[LAB_PANEL_HELP], 1, 20, 195);
    // The places before the option cursor are handled as text windows. They start hidden because
    // the panel has yet to open, and showPanel or showOptions brings them up.
    for (int i = 0; i < LAB_PANEL_OPTION_CURSOR; i++) {
        TextWindow* w = (TextWindow*)children[i];
        if (!w) continue;
        if (i == LAB_PANEL_HELP || i >= LAB_PANEL_OPTIONS) w->setDepth(w, 3);
        w->setVisible(w, 0);
    }
    if (Cursor* c = createCursor(MENU_LAYER, 3, 154, 131)) {
        c->setVisible(c, 0);
        children[LAB_PANEL_OPTION_CURSOR] = &c->task;
    }
    if (Cursor* c = createCursor(MENU_LAYER, 5, 26, 22)) {
        c->setVisible(c, 0);
        children[LAB_PANEL_CURSOR] = &c->task;
    }
}

void placeCursor(LabEntryPanel* p, Task** children) {
    labSetCursor(children[LAB_PANEL_CURSOR], 26 + 133 * p->col, 22 + 14 * p->row, 1);
}

void showPanel(LabEntryPanel* p, Task** children, int32_t show) {
    if (!show) {
        for (int i = 0; i < LAB_PANEL_OPTION_CURSOR; i++) labHideWindow(children[i]);
        labSetCursor(children[LAB_PANEL_CURSOR], 26 + 133 * p->col, 22 + 14 * p->row, 0);
        return;
    }
    // The windows are fixed and the ids move through them, so after a scroll the whole page is
    // written again.
    for (int i = 0; i < LAB_GRID_CELLS; i++) {
        TextWindow* w = (TextWindow*)children[LAB_PANEL_ENTRIES + i];
        if (!w) continue;
        int32_t id = cellId(p, i / 2, i % 2);
        if (id <= 2) {
            w->setVisible(w, 0);
            continue;
        }
        labShowFormText(&w->task, LAB_NAME_TEXT_BASE, id);
        // Palette 7 marks the forms already in a slot, the ones putForm refuses.
        w->setPalette(w, slotted(p, id) ? 7 : 0);
    }
    // An empty cell leaves the details as they were.
    if (selectedId(p) > 2) labFillDetails(&children[LAB_PANEL_NAME], p->partner, selectedId(p));
    placeCursor(p, children);
}

void showOptions(LabEntryPanel* p, Task** children, int32_t show) {
    for (int i = 0; i < 4; i++) {
        // Goes through the three slots and the option for no form; an empty slot's window is
        // hidden even while the box is shown.
        Task* w = children[LAB_PANEL_OPTIONS + i];
        if (!show || !optionValid(p, i)) {
            labHideWindow(w);
        } else if (i == NO_FORM_OPTION) {
            if (w) labSetString((TextWindow*)w, LAB_TEXT_BASE, 44);
        } else {
            labShowFormText(w, LAB_NAME_TEXT_BASE, p->slots[i]);
        }
    }
    TextWindow* help = (TextWindow*)children[LAB_PANEL_HELP];
    if (help && show)
        labSetString(help, LAB_TEXT_BASE, 43);
    else if (help)
        help->setVisible(help, 0);
}

bool cellFilled(const LabEntryPanel* p, int32_t row, int32_t col) { return cellId(p, row, col) > 2; }

// Returns whether the cursor moved.
bool moveCursor(LabEntryPanel* p) {
    uint16_t moved = labPadMoved(), held = labPadHeld();
    int32_t rows = gridRows(p);
    if (p->entryCount > LAB_GRID_CELLS) {
        int32_t scroll = p->scroll;
        // With both shoulder buttons down neither pages, since each one checks that the other is
        // not held.
        if ((moved & LAB_L1) && !(held & LAB_R1)) {
            scroll = scroll - PAGE_ROWS > 0 ? scroll - PAGE_ROWS : 0;
        } else if ((moved & LAB_R1) && !(held & LAB_L1)) {
            int32_t last = rows - PAGE_ROWS;
            // The last page is kept full: 23 entries make 12 rows, so the furthest scroll is 7 and
            // paging goes 0, 5, 7.
            scroll = scroll + PAGE_ROWS < last ? scroll + PAGE_ROWS : last;
            // Paging down must not move the list up if the page limit lies above the present
            // scroll.
            if (scroll < p->scroll) scroll = p->scroll;
        }
        if (scroll != p->scroll) {
            p->scroll = scroll;
            // A page jump puts the cursor on the top row but keeps its column.
            p->row = 0;
            return true;
        }
    }
    bool movedAny = false;
    if (moved & LAB_UP) {
        // Needs no test for an empty cell: with the entries packed from the start, only the last
        // row can lack its right cell, and a move up does not end there.
        if (p->row > 0) {
            p->row--;
            movedAny = true;
        } else if (p->scroll > 0) {
            p->scroll--;
            movedAny = true;
        }
    } else if (moved & LAB_DOWN) {
        int32_t row = p->row, scroll = p->scroll;
        // Up to nine entries fit on five rows, so the cursor moves without scrolling. Longer lists
        // move it down to the bottom row first and then scroll while a row remains below.
        if (p->entryCount <= 9) {
            if (row < rows - 1) row++;
        } else if (row < PAGE_ROWS - 1) {
            if (scroll + row + 1 < rows) row++;
        } else if (scroll + row + 1 < rows) {
            scroll++;
        }
        if (row != p->row || scroll != p->scroll) {
            // cellFilled reads the scroll from the panel, so the new position has to be stored
            // before it can be tested. The old one is kept to go back to when the cell turns out
            // empty.
            int32_t oldRow = p->row, oldScroll = p->scroll, oldCol = p->col;
            p->row = row;
            p->scroll = scroll;
            // From the right column onto an odd last row the cursor slips to the left: with 7
            // entries, going down from entry 5 would reach the missing entry 7 and lands on entry
            // 6.
            if (p->col == 1 && !cellFilled(p, row, 1) && cellFilled(p, row, 0)) p->col = 0;
            if (cellFilled(p, p->row, p->col)) {
                movedAny = true;
            } else {
                p->row = oldRow;
                p->scroll = oldScroll;
                p->col = oldCol;
            }
        }
    }
    if ((moved & LAB_LEFT) && p->col == 1) {
        p->col = 0;
        // The right cell of the last row may be empty, so it is tested first. The left cell needs
        // no such test.
        movedAny = true;
    } else if ((moved & LAB_RIGHT) && p->col == 0 && cellFilled(p, p->row, 1)) {
        p->col = 1;
        movedAny = true;
    }
    return movedAny;
}

void leave(LabEntryPanel* p, Task** children) {
    showPanel(p, children, 0);
    STGVKLAB_data.funcs.startFade(&p->fades[0], 0);
    // Step 1 tells the opening substate that the panel is leaving; with step 0 it would show the
    // grid again.
    p->task.substate = OPEN;
    p->task.step = 1;
}

// Refuses a form that is already in one of the slots, so this panel can't place the same form
// twice. The player stays in the grid after the refusal.
void putForm(LabEntryPanel* p, Task** children) {
    int32_t id = selectedId(p);
    // An empty grid has no form under the cursor to put in.
    if (id <= 2 || slotted(p, id)) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        return;
    }
    SOUND.playSound(MENU_SOUND_ANSWER);
    // The old id has to be read and compared with the battle form before the slot is overwritten,
    // as afterwards nothing tells which form was replaced.
    int32_t old = p->slots[p->slot];
    bool battleForm = old > 2 && old == labBattleForm(p->partner);
    p->slots[p->slot] = id;
    GAME.funcs.setPartnerSlots(p->partner, p->slots[0], p->slots[1], p->slots[2]);
    // The slot copy holds the new form by now, so the choice box offers it along with the other
    // two.
    if (battleForm)
        p->task.substate = CHOICE_OPEN;
    else
        leave(p, children);
}

void choose(LabEntryPanel* p, Task** children) {
    uint16_t moved = labPadMoved(), pressed = labPadPressed();
    int32_t option = p->option;
    // Searches upwards for the next option that can be chosen and stays put if there is none.
    if (moved & LAB_UP)
        for (int32_t o = option - 1; o >= 0; o--)
            if (optionValid(p, o)) {
                option = o;
                break;
            }
    // Empty slots are stepped over: with slots 40, 0, 52 a move down from option 0 lands on 2. The
    // option for no form is valid whatever the slots hold.
    if (moved & LAB_DOWN)
        for (int32_t o = option + 1; o <= NO_FORM_OPTION; o++)
            if (optionValid(p, o)) {
                option = o;
                break;
            }
    if (option != p->option) {
        p->option = option;
        SOUND.playSound(MENU_SOUND_CURSOR);
        labSetCursor(children[LAB_PANEL_OPTION_CURSOR], 154, 131 + 14 * option, 1);
    }
    if (pressed & LAB_CONFIRM) {
        SOUND.playSound(MENU_SOUND_ANSWER);
        // Id 0 stands for no battle form. Cancel below writes the same 0, so leaving the box that
        // way does not keep the replaced form.
        labSetBattleForm(p->partner, p->option < NO_FORM_OPTION ? p->slots[p->option] : 0);
        p->task.substate = CHOICE_LEAVE;
    } else if (pressed & LAB_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        labSetBattleForm(p->partner, 0);
        p->task.substate = CHOICE_LEAVE;
    }
}

void runPanel(LabEntryPanel* p, Task** children) {
    Task* t = &p->task;
    const LabFuncs& f = STGVKLAB_data.funcs;
    // Both fades advance before the substate is looked at, so the tests below see this update's
    // levels.
    f.updateFade(&p->fades[0]);
    f.updateFade(&p->fades[1]);
    switch (t->substate) {
        case OPEN:
            // Shared by opening and leaving: each waits here for the grid's fade, and step tells
            // them apart.
            if (p->fades[0].active) return;
            if (t->step) {
                t->setState(t, TASK_DESTROY);
                return;
            }
            showPanel(p, children, 1);
            t->substate = GRID;
            return;
        case GRID:
            // A move comes first: confirm and cancel are not looked at in an update that moved the
            // cursor.
            if (moveCursor(p)) {
                SOUND.playSound(MENU_SOUND_CURSOR);
                showPanel(p, children, 1);
            } else if (labPadPressed() & LAB_CONFIRM) {
                putForm(p, children);
            } else if (labPadPressed() & LAB_CANCEL) {
                SOUND.playSound(MENU_SOUND_CANCEL);
                leave(p, children);
            }
            return;
        case CHOICE_OPEN:
            f.startFade(&p->fades[1], 1);
            // The grid cursor stays where it is in another palette while the choice box has the
            // input.
            if (Cursor* c = (Cursor*)children[LAB_PANEL_CURSOR]) c->setPalette(c, 7);
            t->substate = CHOICE_FILL;
            return;
        case CHOICE_FILL:
            if (!labPanelOpen(&p->fades[1])) return;
            showOptions(p, children, 1);
            // Starts on the first option that can be chosen. The search needs no bound because
            // option 3 is valid at the latest.
            p->option = 0;
            while (!optionValid(p, p->option)) p->option++;
            labSetCursor(children[LAB_PANEL_OPTION_CURSOR], 154, 131 + 14 * p->option, 1);
            t->substate = CHOICE;
            return;
        case CHOICE:
            choose(p, children);
            return;
        case CHOICE_LEAVE:
            f.startFade(&p->fades[1], 0);
            // The option text and its cursor go at once, while the empty box fades out behind
            // them.
            showOptions(p, children, 0);
            labSetCursor(children[LAB_PANEL_OPTION_CURSOR], 154, 131 + 14 * p->option, 0);
            t->substate = CHOICE_CLOSED;
            return;
        case CHOICE_CLOSED:
            if (!labPanelClosed(&p->fades[1])) return;
            t->substate = OPEN;
            t->step = 1;
            return;
    }
}

void drawPanel(LabEntryPanel* p) {
    int32_t d = p->depth;
    const PanelAnim* grid = &p->fades[0];
    // The cell sprites and arrows wait for the fully open panel, as the text does, while the
    // frames below are drawn during the fade too.
    if (labPanelOpen(grid)) {
        labDrawer(d, 0);
        for (int i = 0; i < LAB_GRID_CELLS; i++)
            if (cellFilled(p, i / 2, i % 2)) SPRITE_DRAWER->draw(labSheet(), 62, 24 + 133 * (i % 2), 22 + 14 * (i / 2));
        int32_t now = GFX.funcs.getTime();
        if (now - p->blinkTime > 7) {
            p->blinkTime = now;
            p->blink ^= 1;
        }
        if (p->blink) {
            if (p->scroll > 0) SPRITE_DRAWER->draw(labSheet(), 52, 291, 19);
            // The lower arrow follows rows, not entries: 11 entries make 6 rows, so it shows at
            // scroll 0 and is gone at 1.
            if (p->entryCount > 9 && p->scroll < gridRows(p) - PAGE_ROWS) SPRITE_DRAWER->draw(labSheet(), 53, 291, 85);
        }
    }
    labDrawPanelFrame(grid, d, 0, 41, 18, 15, 320, 55, 0);
    labDrawPanelFrame(grid, d, 0, 42, 84, 100, 320, 55, 0);
    labDrawDetailIcons(grid, d - 1, p->partner, selectedId(p), 320, 55);
    // At panel depth 6 the box lies at 4, in front of the grid's windows at 5 and behind the
    // option text at 3.
    labDrawPanelFrame(&p->fades[1], d - 2, 0, 44, 149, 124, 320, 157, 0);
    labDrawPanelFrame(&p->fades[1], d - 2, 0, 43, 0, 191, 0, 208, 0);
}

}  // namespace

Task* STGVKLAB_createEntryPanel(int32_t partner, int32_t slot) {
    LabEntryPanel* p = (LabEntryPanel*)createTask(STGVKLAB_updateEntryPanel, (int32_t)sizeof(LabEntryPanel),
                                                  LAB_PANEL_CHILDREN * (int32_t)sizeof(Task*));
    if (!p) return nullptr;
    p->layer = MENU_LAYER;
    p->depth = 6;
    p->partner = partner;
    // The slot is later used as an index into the three slots, so a number outside 0 to 2 falls
    // back to the first.
    p->slot = slot >= 0 && slot < 3 ? slot : 0;
    return &p->task;
}

void STGVKLAB_updateEntryPanel(Task* task, Task** children) {
    LabEntryPanel* p = (LabEntryPanel*)task;
    const LabFuncs& f = STGVKLAB_data.funcs;
    switch (task->state) {
        case TASK_FIRST:
            p->fades[0].duration = 10;
            f.startFade(&p->fades[0], 1);
            GAME.funcs.getPartnerSlots(p->partner, p->slots);
            // The count sets how far the cursor may go, while the ids decide which cells are
            // filled.
            p->entryCount = GAME.funcs.listPartnerEntries(p->partner, p->entries);
            entryCreateWindows(children);
            p->fades[1].duration = 10;
            task->nextState(task);
            return;
        case TASK_RUNNING:
            runPanel(p, children);
            // runPanel may have ended the task in this same update, and an ending panel is not
            // drawn again.
            if (task->state == TASK_RUNNING) drawPanel(p);
            return;
    }
}
