// The recipe screen: the partner's recipe table, four rows of up to four
// lines of forms that start from its base form. A line is listed once the
// partner owns its leading form; a row is complete when all its lines are
// fully owned. The player turns rows, moves a marker over the owned forms
// and reads a form's name and description. Nothing is written.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/sound.h"
#include "engine/text_window.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

#include <cstring>

namespace {

// Substates while the task runs. ROW_CHOICE is the resting point: the name box goes NAME_OPEN,
// NAME_SHOWN, NAME_CLOSE and back to it. CLOSING is entered only from turnRow, never from
// runScreen itself.
enum {
    OPENING = 0,
    PANELS = 1,
    ROW_CHOICE = 2,
    NAME_OPEN = 3,
    NAME_SHOWN = 4,
    NAME_CLOSE = 5,
    CLOSING = 6,
    CLOSED = 7,
};
// Substates of turnRow while the task is TASK_LEAVING. They reuse the numbers of the enum above,
// so a substate means nothing without the task state. rowChoice writes no substate when it hands
// over and relies on setState to begin at 0.
enum { TURN_CLOSE_GRID = 0, TURN_CLOSE_LINKS = 1, TURN_CLOSED = 2, TURN_OPEN_LINKS = 3, TURN_OPEN_GRID = 4 };
// NO_LINE goes into the first place of a row that lists nothing. It is negative so that the "> 0"
// tests for an owned form skip it just as they skip an empty place.
enum { NO_LINE = -1, LAST_PLACE = LAB_RECIPE_PLACES - 1 };

// The table is one flat array with a fixed number of lines per row. At four lines a row, row 2 and
// index 1 give element 2 * 4 + 1 = 9. Null means no table or an index out of range, and callers
// test for it.
const LabRecipe* lineOf(const LabRecipeScreen* s, int32_t row, int32_t index) {
    const LabRecipe* table = labRecipeTable(s->table);
    if (!table || row < 0 || row >= LAB_RECIPE_ROWS || index < 0 || index >= LAB_RECIPE_ROW_LINES) return nullptr;
    return &table[row * LAB_RECIPE_ROW_LINES + index];
}

// Id 0 stands for an unused place in a recipe line, so it is turned away before the search. Only
// the first ownedCount elements of the list are read.
bool owns(const LabRecipeScreen* s, int32_t id) {
    if (id <= 0) return false;
    for (int32_t i = 0; i < s->ownedCount; i++)
        if (s->owned[i] == id) return true;
    return false;
}

// The leading form need not stand in the first place: ids of 0, 0, 57, 58 lead with 57. A line of
// zeros gives 0, which owns() rejects, so an unused line is never listed.
int32_t leadingForm(const LabRecipe* line) {
    for (int16_t id : line->ids)
        if (id) return id;
    return 0;
}

// Without a table findRecipeLines sets each row's flag to 0, so this is false for such a partner.
bool tableComplete(const LabRecipeScreen* s) {
    for (int32_t c : s->complete)
        if (!c) return false;
    return true;
}

// Reads the line in the current row, so s->row and s->found must be set first. The fallback is the
// last place and not -1, which keeps s->col a valid index even when the row is empty.
int32_t firstOwned(const LabRecipeScreen* s, int32_t slot) {
    if (slot < 0 || slot >= LAB_RECIPE_ROW_LINES) return LAST_PLACE;
    for (int32_t j = 0; j < LAB_RECIPE_PLACES; j++)
        if (s->found[s->row][slot][j] > 0) return j;
    return LAST_PLACE;
}

// Gives 0 for an empty row. The slots test comes first because such a row holds NO_LINE in its
// first place, which must not be passed on as a form id.
int32_t markedId(const LabRecipeScreen* s) {
    if (s->slots <= 0 || s->slot < 0 || s->slot >= LAB_RECIPE_ROW_LINES) return 0;
    return s->found[s->row][s->slot][s->col];
}


void showRowNumber(LabRecipeScreen* s, Task** children) {
    if (TextWindow* w = (TextWindow*)children[LAB_RECIPE_ROW_NUMBER]) w->setNumber(w, 0, s->row + 1);
}

void recipeCreateWindows(Task** children) {
    labWindow(&children[LAB_RECIPE_TITLE], 1, 20, 25);
    labWindow(&children[LAB_RECIPE_ROW_NUMBER], 1, 255, 25);
    labWindow(&children[LAB_RECIPE_ROW_LABEL], 1, 257, 25);
    labWindow(&children[LAB_RECIPE_PREV], 1, 39, 196);
    labWindow(&children[LAB_RECIPE_NEXT], 1, 277, 196);
    labWindow(&children[LAB_RECIPE_NAME], 1, 20, 25);
    labWindow(&children[LAB_RECIPE_DESC], 1, 20, 25);
    for (int i = 0; i < LAB_RECIPE_CHILDREN; i++) {
        TextWindow* w = (TextWindow*)children[i];
        if (!w) continue;
        // The depth depends on the order of the children: each one from LAB_RECIPE_NAME on gets
        // depth 0, the earlier ones 2. A new child has to be put on the matching side.
        w->setDepth(w, i >= LAB_RECIPE_NAME ? 0 : 2);
        w->setVisible(w, 0);
    }
    // Right-aligned at x 255, the number ends just before its label at 257 and grows to the left.
    if (TextWindow* w = (TextWindow*)children[LAB_RECIPE_ROW_NUMBER]) w->setRightAlign(w, 1);
}

// The order matters. The partner number serves as table index and as key for the owned list;
// findRecipeLines needs both the table and the list; the cursor reset needs the found lines.
void open(LabRecipeScreen* s, Task** children) {
    Task* t = &s->task;
    const LabFuncs& f = STGVKLAB_data.funcs;
    s->table = GAME.funcs.getPartyMember(s->lab->member);
    s->ownedCount = GAME.funcs.listPartnerEntries(s->table, s->owned);
    if (!labRecipeTable(s->table))
        plogLine(kLogLab, "partner %d has no recipe table (0..%d); its rows show empty\n", s->table,
                 LAB_RECIPE_TABLES - 1);
    recipeCreateWindows(children);
    STGVKLAB_findRecipeLines(s);
    s->rowCount = LAB_RECIPE_ROWS;
    s->slots = STGVKLAB_countRowIds(s, s->row);
    STGVKLAB_resetRecipeCursor(s);
    // Panel 0 carries the two header frames, 1 the name box, 2 the base form, 3 the joins between
    // lines and 4 the grid. The name box is left out of the fades below because it opens only on
    // Confirm.
    for (PanelAnim& p : s->panels) p.duration = 8;
    // The arrows suit row 0, with no row before it. From here on they change only in rowChoice.
    s->arrowLeft = 0;
    s->arrowRight = 1;
    for (int i : {0, 2, 4, 3}) f.startFade(&s->panels[i], 1);
    t->nextState(t);
}

void fillTitles(LabRecipeScreen* s, Task** children) {
    if (TextWindow* w = (TextWindow*)children[LAB_RECIPE_TITLE]) {
        // A damaged record may fill its name field to the end.
        char name[sizeof(PartnerStats::name) + 1] = {};
        // The whole field is copied whether or not it holds a terminator. The buffer is one byte
        // longer and zero-filled, so the name always ends.
        memcpy(name, GAME.funcs.getPartnerStats(s->table)->name, sizeof(PartnerStats::name));
        w->setSubString(w, name, -1, 1);
        labSetString(w, LAB_TEXT_BASE, 39);
    }
    showRowNumber(s, children);
    if (TextWindow* w = (TextWindow*)children[LAB_RECIPE_ROW_LABEL]) labSetString(w, LAB_TEXT_BASE, 40);
    // The text is set once here and then hidden, as the first row has no row before it. Later
    // rowChoice only switches the window's visibility.
    if (TextWindow* w = (TextWindow*)children[LAB_RECIPE_PREV]) {
        labSetString(w, LAB_TEXT_BASE, 41);
        w->setVisible(w, 0);
    }
    if (TextWindow* w = (TextWindow*)children[LAB_RECIPE_NEXT]) labSetString(w, LAB_TEXT_BASE, 42);
}

// The marker's moves within the row: lines with Up and Down, owned forms of
// the line with Left and Right.
bool moveMarker(LabRecipeScreen* s) {
    uint16_t moved = labPadMoved();
    if (s->slots > 1) {
        if ((moved & LAB_UP) && STGVKLAB_moveRecipeCursor(s, -1)) return true;
        if ((moved & LAB_DOWN) && STGVKLAB_moveRecipeCursor(s, 1)) return true;
    }
    // Safe to index because rowChoice returns before calling this when the row has no lines.
    const int32_t* line = s->found[s->row][s->slot];
    // Both scans jump over places that are not owned. With 12, 0, 15, 0 and the marker on place 0,
    // Right passes place 1 and stops at 2; another Right finds nothing and returns false, so the
    // marker does not wrap.
    if (moved & LAB_LEFT)
        for (int32_t j = s->col - 1; j >= 0; j--)
            if (line[j] > 0) {
                s->col = j;
                return true;
            }
    if (moved & LAB_RIGHT)
        for (int32_t j = s->col + 1; j < LAB_RECIPE_PLACES; j++)
            if (line[j] > 0) {
                s->col = j;
                return true;
            }
    return false;
}

// One input is served per update, in this order: turning the row, Cancel, moving the marker,
// Confirm. The first two work in an empty row as well; the last two need a listed line.
void rowChoice(LabRecipeScreen* s, Task** children) {
    Task* t = &s->task;
    uint16_t moved = labPadMoved(), held = labPadHeld(), pressed = labPadPressed();
    int32_t row = s->row;
    // A shoulder button is ignored while the opposite one is held, and the row stops at both ends.
    if ((moved & LAB_L1) && !(held & LAB_R1) && row > 0) row--;
    else if ((moved & LAB_R1) && !(held & LAB_L1) && row < s->rowCount - 1) row++;
    if (row != s->row) {
        SOUND.playSound(MENU_SOUND_MOVE);
        // Only nextRow changes here. drawScreen reads s->row while the old grid is still closing,
        // so turnRow takes the new row over once the grid is shut. The number window already shows
        // the new row.
        s->nextRow = row;
        if (TextWindow* w = (TextWindow*)children[LAB_RECIPE_ROW_NUMBER]) w->setNumber(w, 0, row + 1);
        s->arrowLeft = row != 0;
        s->arrowRight = row != s->rowCount - 1;
        labShowWindow(children[LAB_RECIPE_PREV], s->arrowLeft);
        labShowWindow(children[LAB_RECIPE_NEXT], s->arrowRight);
        s->closing = 0;
        t->setState(t, TASK_LEAVING);
        return;
    }
    if (pressed & LAB_CANCEL) {
        SOUND.playSound(MENU_SOUND_CANCEL);
        labHideWindow(children[LAB_RECIPE_PREV]);
        labHideWindow(children[LAB_RECIPE_NEXT]);
        s->arrowLeft = s->arrowRight = 0;
        // Leaving runs through the same closing steps as a turn. nextRow is set to the current row
        // because turnRow copies it unconditionally, and the closing flag makes it go on to
        // CLOSING instead of opening the grid again.
        s->nextRow = s->row;
        s->closing = 1;
        t->setState(t, TASK_LEAVING);
        return;
    }
    if (s->slots <= 0) return;
    // A marker move wins over Confirm in the same update, so the name box never opens for a form
    // the marker has just reached.
    if (moveMarker(s)) {
        SOUND.playSound(MENU_SOUND_MOVE);
    } else if (pressed & LAB_CONFIRM) {
        SOUND.playSound(MENU_SOUND_CONFIRM);
        STGVKLAB_data.funcs.startFade(&s->panels[1], 1);
        t->substate = NAME_OPEN;
    }
}

bool nameBoxHigh(const LabRecipeScreen* s) { return s->slot >= 2; }

void showName(LabRecipeScreen* s, Task** children) {
    // Each value is 5 below the top of the frame that drawScreen draws, 50 or 168. Change both
    // places together.
    int32_t y = nameBoxHigh(s) ? 55 : 173;
    int32_t id = markedId(s);
    labWindow(&children[LAB_RECIPE_NAME], 1, 58, y);
    labWindow(&children[LAB_RECIPE_DESC], 1, 58, y + 15);
    labShowFormText(children[LAB_RECIPE_NAME], LAB_NAME_TEXT_BASE, id);
    labShowFormText(children[LAB_RECIPE_DESC], LAB_INFO_TEXT_BASE, id);
}

// Runs one substate per update. Most steps wait for a panel to finish before starting the next
// thing, so the order of the fades is set by the chain of substates.
void runScreen(LabRecipeScreen* s, Task** children) {
    Task* t = &s->task;
    PanelAnim* p = s->panels;
    const LabFuncs& f = STGVKLAB_data.funcs;
    switch (t->substate) {
        case OPENING:
            if (!labPanelOpen(&p[2])) return;
            fillTitles(s, children);
            f.startFade(&p[3], 1);
            t->substate = PANELS;
            return;
        case PANELS:
            // The step notes that the grid has been opened again.
            if (!t->step && labPanelOpen(&p[3])) {
                f.startFade(&p[4], 1);
                t->step = 1;
            } else if (t->step && labPanelOpen(&p[4])) {
                // Step is cleared again because it must be 0 whenever this substate begins, or the
                // wait for panel 3 would be skipped.
                t->step = 0;
                t->substate = ROW_CHOICE;
            }
            return;
        case ROW_CHOICE:
            rowChoice(s, children);
            return;
        case NAME_OPEN:
            // The text goes up only when the box is fully open and is hidden as soon as it starts
            // to shut, so it never stands outside the scaled frame.
            if (!labPanelOpen(&p[1])) return;
            showName(s, children);
            t->substate = NAME_SHOWN;
            return;
        case NAME_SHOWN:
            // Only Confirm shuts the box; Cancel has no effect until the screen is back in
            // ROW_CHOICE.
            if (!(labPadPressed() & LAB_CONFIRM)) return;
            f.startFade(&p[1], 0);
            labHideWindow(children[LAB_RECIPE_NAME]);
            labHideWindow(children[LAB_RECIPE_DESC]);
            t->substate = NAME_CLOSE;
            return;
        case NAME_CLOSE:
            if (labPanelClosed(&p[1])) t->substate = ROW_CHOICE;
            return;
        // By now turnRow has shut the grid and the joins, and the name box was shut before
        // ROW_CHOICE could take the Cancel. That leaves panels 0 and 2.
        case CLOSING:
            f.startFade(&p[0], 0);
            f.startFade(&p[2], 0);
            labHideWindow(children[LAB_RECIPE_TITLE]);
            labHideWindow(children[LAB_RECIPE_ROW_NUMBER]);
            labHideWindow(children[LAB_RECIPE_ROW_LABEL]);
            t->substate = CLOSED;
            return;
        case CLOSED:
            // Waiting for panel 2 stands for panel 0 too: both started to close in the same update
            // with the same duration.
            if (labPanelClosed(&p[2])) t->setState(t, TASK_DESTROY);
            return;
    }
}

// Closes the grid and then the joins. After that it either opens them for the new row or, with the
// closing flag set, hands back to runScreen to shut the rest.
void turnRow(LabRecipeScreen* s) {
    Task* t = &s->task;
    PanelAnim* p = s->panels;
    const LabFuncs& f = STGVKLAB_data.funcs;
    switch (t->substate) {
        case TURN_CLOSE_GRID:
            f.startFade(&p[4], 0);
            t->substate = TURN_CLOSE_LINKS;
            return;
        case TURN_CLOSE_LINKS:
            if (!labPanelClosed(&p[4])) return;
            f.startFade(&p[3], 0);
            // The row changes while the grid is shut, so no form of the new row flashes up.
            // s->slots keeps the old row's count until the joins are shut too, because drawScreen
            // takes their number from it.
            s->row = s->nextRow;
            t->substate = TURN_CLOSED;
            return;
        case TURN_CLOSED:
            if (!labPanelClosed(&p[3])) return;
            if (s->closing) {
                t->setState(t, TASK_RUNNING);
                // Written after setState, so that CLOSING stands whatever setState does to the
                // substate.
                t->substate = CLOSING;
                return;
            }
            // Needs the row taken over in the step before, as the first owned place is looked up
            // in s->row.
            STGVKLAB_resetRecipeCursor(s);
            f.startFade(&p[3], 1);
            f.startFade(&p[4], 1);
            s->slots = STGVKLAB_countRowIds(s, s->row);
            t->substate = TURN_OPEN_LINKS;
            return;
        case TURN_OPEN_LINKS:
            if (labPanelOpen(&p[3])) t->substate = TURN_OPEN_GRID;
            return;
        case TURN_OPEN_GRID:
            if (!labPanelOpen(&p[4])) return;
            t->setState(t, TASK_RUNNING);
            // Goes straight to ROW_CHOICE rather than OPENING, since titles and header panels
            // stayed up during the turn.
            t->substate = ROW_CHOICE;
            return;
    }
}

// A form icon scaled with its panel: horizontally, or with `vertical`
// vertically, about the pivot.
void drawIcon(const PanelAnim* panel, int32_t depth, int32_t id, int32_t x, int32_t y, int32_t pivotX, int32_t pivotY,
              bool vertical) {
    // A negative frame means that the form has no icon, and nothing is drawn.
    int32_t frame = labFormIcon(id);
    if (frame < 0) return;
    labIconDrawer(depth);
    if (vertical ? labPanelScaleV(panel, pivotX, pivotY) : labPanelScale(panel, pivotX, pivotY))
        SPRITE_DRAWER->draw(labIconSheet(), frame, x, y);
}

void drawScreen(LabRecipeScreen* s) {
    const PanelAnim* p = s->panels;
    int32_t d = s->depth;
    // The name box, low or high so that it leaves the marked line free.
    if (p[1].level) {
        int32_t y = nameBoxHigh(s) ? 50 : 168;
        int32_t id = markedId(s);
        // The frame and its icon share the pivot at x 0 and y + 26, so they grow and shrink as one
        // piece.
        labDrawPanelFrame(&p[1], d, 0, 66, 0, y, 0, y + 26, 0);
        drawIcon(&p[1], d - 1, id, 20, y + 7, 0, y + 26, false);
    }
    int32_t now = GFX.funcs.getTime();
    // The palette row steps once more than 7 time units have passed and wraps from 3 to 0. It
    // makes the marker and the arrows pulse.
    if (now - s->time > 7) {
        s->time = now;
        s->clutRow = (s->clutRow + 1) & 3;
    }
    labDrawer(d, 0)->setClutRow(s->clutRow);
    if (labPanelOpen(&p[4]) && s->slots > 0) SPRITE_DRAWER->draw(labSheet(), 71, 74 + 40 * s->col, 50 + 46 * s->slot);
    if (s->arrowLeft) SPRITE_DRAWER->draw(labSheet(), 69, 23, 201);
    if (s->arrowRight) SPRITE_DRAWER->draw(labSheet(), 70, 272, 201);
    labDrawPanelFrame(&p[0], d, 0, 68, 0, 17, 0, 31, 0);
    labDrawPanelFrame(&p[0], d, 0, 67, 240, 17, 320, 31, 0);
    bool empty = s->found[s->row][0][0] == NO_LINE;
    // A complete table outranks a complete row: once every row is done they all take palette 2,
    // and palette 1 shows a finished row in an unfinished table.
    int32_t rowPalette = tableComplete(s) ? 2 : s->complete[s->row] ? 1 : 0;
    if (empty) {
        labDrawPanelFrame(&p[4], d, 0, 63, 74, 50, 68, 66, 0);
    } else {
        for (int32_t i = 0; i < s->slots; i++) {
            bool boxRight = false;
            // Goes from right to left so that boxRight tells whether an owned form lies further
            // right. With 12, 0, 15, 0 place 3 stays blank, 2 gets a box, 1 the connecting piece
            // and 0 a box. The line thus ends at its last owned form and gives no hint of what
            // follows.
            for (int32_t j = LAST_PLACE; j >= 0; j--) {
                int32_t at = s->found[s->row][i][j];
                if (at > 0) {
                    labDrawPanelFrame(&p[4], d, 0, 63, 74 + 40 * j, 50 + 46 * i, 68, 66, rowPalette);
                    boxRight = true;
                } else if (boxRight) {
                    labDrawPanelFrame(&p[4], d, 0, 64, 74 + 40 * j, 50 + 46 * i, 68, 66, rowPalette);
                }
            }
        }
    }
    int32_t tablePalette = tableComplete(s) ? 2 : 0;
    // A row of n lines has n - 1 joins: three lines give k = 1 and 0, at y 109 and 63. With one
    // line or none the loop does not run.
    for (int32_t k = s->slots - 2; k >= 0; k--) {
        labDrawer(d, 0);
        if (labPanelScaleV(&p[3], 64, 63)) {
            SPRITE_DRAWER->setClutRow(tablePalette);
            SPRITE_DRAWER->draw(labSheet(), 60, 61, 63 + 46 * k);
        }
    }
    labDrawer(d, 0);
    if (labPanelScaleV(&p[2], 61, 66)) {
        SPRITE_DRAWER->setClutRow(tablePalette);
        SPRITE_DRAWER->draw(labSheet(), 61, 20, 50);
        SPRITE_DRAWER->draw(labSheet(), 64, 36, 50);
        // A partner past the eight has no table and no base form.
        if (labRecipeTable(s->table)) drawIcon(&p[2], d - 1, STGVKLAB_tableItems[s->table], 20, 50, 61, 66, true);
    }
    // An empty row shows piece 73 in its first cell in place of icons.
    if (empty) {
        labDrawPanelFrame(&p[4], d, 0, 73, 74, 50, 68, 66, 0);
        return;
    }
    for (int32_t i = 0; i < s->slots; i++)
        for (int32_t j = 0; j < LAB_RECIPE_PLACES; j++) {
            // Unowned places hold 0 and are skipped. Icons are drawn one depth below the frames'
            // value.
            int32_t id = s->found[s->row][i][j];
            if (id <= 0) continue;
            drawIcon(&p[4], d - 1, id, 74 + 40 * j, 50 + 46 * i, 68, 66, false);
        }
}

}  // namespace

// The only range check on the partner number; other code tests the result for null rather than
// comparing numbers itself.
const LabRecipe* labRecipeTable(int32_t partner) {
    return partner >= 0 && partner < LAB_RECIPE_TABLES ? STGVKLAB_data.recipes[partner] : nullptr;
}

void STGVKLAB_findRecipeLines(LabRecipeScreen* s) {
    memset(s->found, 0, sizeof s->found);
    memset(s->foundCount, 0, sizeof s->foundCount);
    for (int32_t r = 0; r < LAB_RECIPE_ROWS; r++) {
        // Without a table (a partner past the eight) every row is empty.
        s->complete[r] = labRecipeTable(s->table) != nullptr;
        int32_t n = 0;
        for (int32_t j = 0; j < LAB_RECIPE_ROW_LINES; j++) {
            const LabRecipe* line = lineOf(s, r, j);
            if (!line) break;
            if (STGVKLAB_hasRecipeId(s, r, j)) {
                STGVKLAB_findRecipe(s, r, j, n++);
                // foundCount holds just the line scanned last, so it has to be compared before the
                // next findRecipe overwrites it. A line that needs 3 forms with 2 owned clears the
                // row's flag.
                if (s->foundCount[r] < line->needed) s->complete[r] = 0;
            } else if (line->needed != 0) {
                // An unlisted line counts against the row only if it needs forms; an unused line
                // with needed 0 leaves the flag alone.
                s->complete[r] = 0;
            }
        }
        if (n == 0) s->found[r][0][0] = NO_LINE;
    }
}

// The one test for whether a line is listed. findRecipeLines and countRowIds both use it, which
// keeps the filled slots and s->slots in step.
int32_t STGVKLAB_hasRecipeId(LabRecipeScreen* s, int32_t row, int32_t index) {
    const LabRecipe* line = lineOf(s, row, index);
    return line && owns(s, leadingForm(line)) ? 1 : 0;
}

int32_t STGVKLAB_countRowIds(LabRecipeScreen* s, int32_t row) {
    int32_t n = 0;
    for (int32_t j = 0; j < LAB_RECIPE_ROW_LINES; j++) n += STGVKLAB_hasRecipeId(s, row, j);
    return n;
}

// Owned forms keep their place from the table and the others become 0, so columns line up and gaps
// stay visible. The count of the line is left in foundCount for findRecipeLines.
void STGVKLAB_findRecipe(LabRecipeScreen* s, int32_t row, int32_t index, int32_t slot) {
    const LabRecipe* line = lineOf(s, row, index);
    if (!line || slot < 0 || slot >= LAB_RECIPE_ROW_LINES) return;
    int32_t owned = 0;
    for (int32_t j = 0; j < LAB_RECIPE_PLACES; j++) {
        bool have = owns(s, line->ids[j]);
        s->found[row][slot][j] = have ? line->ids[j] : 0;
        owned += have;
    }
    s->foundCount[row] = owned;
}

void STGVKLAB_resetRecipeCursor(LabRecipeScreen* s) {
    s->slot = 0;
    s->col = firstOwned(s, 0);
}

// Clamps to the listed lines: with three lines, a step of 1 from slot 2 gives 3, goes back to 2
// and returns 0, so the caller plays no sound. The column is looked up afresh because the old one
// may be unowned in the new line.
int32_t STGVKLAB_moveRecipeCursor(LabRecipeScreen* s, int32_t step) {
    if (s->slots <= 0) return 0;
    int32_t slot = s->slot + step;
    if (slot < 0) slot = 0;
    if (slot > s->slots - 1) slot = s->slots - 1;
    bool moved = slot != s->slot;
    s->slot = slot;
    s->col = firstOwned(s, slot);
    return moved;
}

Task* STGVKLAB_createRecipeScreen(Lab* lab) {
    LabRecipeScreen* s = (LabRecipeScreen*)createTask(STGVKLAB_updateRecipeScreen, (int32_t)sizeof(LabRecipeScreen),
                                                      LAB_RECIPE_CHILDREN * (int32_t)sizeof(Task*));
    if (!s) return nullptr;
    s->lab = lab;
    s->layer = MENU_LAYER;
    s->depth = 2;
    // The menu is closed only once the screen exists; if createTask fails the lab's menu stays as
    // it was. The update function then waits on menuOpen before it calls open().
    lab->closeMenu(lab);
    return &s->task;
}

void STGVKLAB_updateRecipeScreen(Task* task, Task** children) {
    LabRecipeScreen* s = (LabRecipeScreen*)task;
    // Fades advance once per update and before the state code, so the open and closed tests below
    // see this update's level.
    for (PanelAnim& p : s->panels) STGVKLAB_data.funcs.updateFade(&p);
    switch (task->state) {
        case TASK_FIRST:
            if (s->lab->menuOpen(s->lab)) open(s, children);
            return;
        case TASK_RUNNING:
            runScreen(s, children);
            break;
        case TASK_LEAVING:
            turnRow(s);
            break;
        default:
            return;
    }
    // Checked again because runScreen may have ended the task just now. A switch to TASK_LEAVING
    // still draws, so a turn begins without a blank frame.
    if (task->state != TASK_DESTROY) drawScreen(s);
}
