// The training menu: the gym's trainings as a grid of icons on two pages,
// the name and description of the one under the cursor, and the choice
// handed back to the gym screen.
#include "menus/gym.h"

#include "engine/sound.h"
#include "engine/sprite.h"
#include "engine/text_window.h"

#include <initializer_list>

namespace {

enum { P_TITLE, P_NAME, P_GRID, P_DESC, PANELS };
enum { W_TITLE, W_HINT, W_NAME, W_DESC, WINDOWS };
enum { NO_PLACE = 0, NOT_OFFERED = -1, CURSOR_TICKS = 10, ICON_TICKS = 15, CHOSEN = 0, BACKED_OUT = 1 };

// The grid place of each kind (1-12): page, row, column.
struct Place {
    int32_t page, row, col;
};
// Indexed by kind, so entry 0 is a filler that buildGrid does not look up. Page 0 holds kinds 1-5
// and page 1 kinds 6-12; four of the sixteen cells, such as row 0, column 3 of page 0, belong to
// no kind.
const Place KIND_PLACES[13] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1},
                               {1, 0, 2}, {1, 0, 3}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3}};

int32_t& cell(TrainMenu* m, int32_t page, int32_t row, int32_t col) { return m->trainings[page][4 * row + col]; }
int32_t cursorValue(TrainMenu* m) { return cell(m, m->page, m->row, m->col); }

// Fills the cells in three passes that overwrite one another: no place, then not offered for the
// twelve kinds, then the ids found in the mode's table. Afterwards the cursor goes to the training
// the screen already holds, if it is on the grid.
void buildGrid(TrainMenu* m) {
    for (auto& page : m->trainings)
        for (int32_t& c : page) c = NO_PLACE;
    for (int32_t kind = 1; kind <= 12; kind++) {
        const Place& p = KIND_PLACES[kind];
        cell(m, p.page, p.row, p.col) = NOT_OFFERED;
    }
    const TrainEntry* row = STGTRAIN_state.getTable(GAME.funcs.getModeArg());
    for (int32_t i = 0; i < GYM_SLOTS; i++) {
        const int32_t id = row[i].id;
        if (id < 1 || id > 24) continue;
        // Ids 13-24 share the places of 1-12: id 15 gives (15 - 1) % 12 + 1 = 3, which is page 0,
        // row 0, column 2. If the table has both ids of a kind, the later row is the one that
        // stays.
        const Place& p = KIND_PLACES[(id - 1) % 12 + 1];
        cell(m, p.page, p.row, p.col) = id;
    }
    const int32_t training = m->screen->training;
    if (training <= 0) return;
    for (int32_t page = 0; page < 2; page++)
        for (int32_t c = 0; c < 8; c++)
            if (m->trainings[page][c] == training) {
                m->page = page;
                m->row = c / 4;
                m->col = c % 4;
                return;
            }
}

void showHint(TrainMenu* m, Task** w) {
    TextWindow* hint = (TextWindow*)w[W_HINT];
    if (!hint) return;
    if (m->page == 0) {
        hint->setPos(hint, 228, 160);
        gymShowString(w[W_HINT], 69);
    } else {
        hint->setPos(hint, 163, 160);
        gymShowString(w[W_HINT], 68);
    }
}

// Cells without a training hold 0 or -1, so the range test also keeps them from indexing
// trainings[]. Passing show as 0 hides both texts whatever the cursor is on, which the closing
// uses.
void showInfo(TrainMenu* m, Task** w, int32_t show) {
    const int32_t id = cursorValue(m);
    if (!show || id <= 0 || id >= TRAINING_IDS) {
        gymHide(w[W_NAME]);
        gymHide(w[W_DESC]);
        return;
    }
    const TrainInfo& info = STGTRAIN_state.trainings[id];
    gymShowString(w[W_NAME], info.name);
    gymShowString(w[W_DESC], info.desc);
}

// The step is written last, and the closing then assigns substate directly, so substate 52 can
// still read from it how the menu was left.
void startClose(TrainMenu* m, int32_t step) {
    m->task.setSubstate(&m->task, 50);
    m->task.setStep(&m->task, step);
}

// Moves along a line of the grid until a cell with a training, or stays.
int32_t seek(TrainMenu* m, int32_t from, int32_t delta, int32_t last, bool vertical) {
    // With no training further along, the result is the edge of the line and not the start: from
    // column 2 of page 0's top row, Right gives column 3, which has no place. pickTraining has to
    // check the cell and put the cursor back.
    int32_t at = from;
    while (at + delta >= 0 && at + delta <= last) {
        at += delta;
        const int32_t v = vertical ? cell(m, m->page, at, m->col) : cell(m, m->page, m->row, at);
        if (v > 0) return at;
    }
    return at;
}

void pickTraining(TrainMenu* m, Task** w) {
    const uint16_t pressed = gymPressed(), moved = gymMoved(), held = gymHeld();
    if (STGTRAIN_state.tableCount > 5) {
        int32_t page = m->page;
        if ((pressed & GYM_L1) && !(held & GYM_R1))
            page = 0;
        else if ((pressed & GYM_R1) && !(held & GYM_L1))
            page = 1;
        if (page != m->page) {
            m->page = page;
            SOUND.playSound(MENU_SOUND_MOVE);
            showHint(m, w);
            // The old row and column may have no training on the new page, so the cursor goes to
            // the first cell that has one. With none there it keeps its row and column, and
            // showInfo hides the texts.
            for (int32_t c = 0; c < 8; c++)
                if (m->trainings[page][c] > 0) {
                    m->row = c / 4;
                    m->col = c % 4;
                    break;
                }
            showInfo(m, w, 1);
            m->iconFrame = 0;
            return;
        }
    }
    const int32_t oldRow = m->row, oldCol = m->col;
    if (moved & GYM_LEFT)
        m->col = seek(m, m->col, -1, 3, false);
    else if (moved & GYM_RIGHT)
        m->col = seek(m, m->col, 1, 3, false);
    if (moved & GYM_UP)
        m->row = seek(m, m->row, -1, 1, true);
    else if (moved & GYM_DOWN)
        m->row = seek(m, m->row, 1, 1, true);
    // Confirm and cancel are read when the searches left the cursor where it was, so a press made
    // together with a move is dropped. Confirm wins over cancel.
    if (m->row == oldRow && m->col == oldCol) {
        if (pressed & GYM_CONFIRM) {
            SOUND.playSound(MENU_SOUND_MOVE);
            m->screen->training = cursorValue(m);
            if (m->screen->training > 0) startClose(m, CHOSEN);
        } else if (pressed & GYM_CANCEL) {
            SOUND.playSound(MENU_SOUND_CANCEL);
            startClose(m, BACKED_OUT);
        }
        return;
    }
    // The searches ended on a cell without a training, so both coordinates go back, with no sound
    // and the texts unchanged.
    if (cursorValue(m) <= 0) {
        m->row = oldRow;
        m->col = oldCol;
        return;
    }
    SOUND.playSound(MENU_SOUND_MOVE);
    showInfo(m, w, 1);
}

void runMenu(TrainMenu* m, Task** w) {
    Task* task = &m->task;
    PanelAnim* p = m->panels;
    // Substates 0-4 open the panels one after another, waiting for one to be open before starting
    // the next; 10 takes input; 50-52 close. startClose and closeMenu both enter the closing at
    // 50.
    switch (task->substate) {
        case 0:
            menuStartFade(&p[P_TITLE], 1);
            task->nextSubstate(task);
            return;
        case 1:
            if (!gymPanelOpen(&p[P_TITLE])) return;
            gymShowString(w[W_TITLE], 7);
            menuStartFade(&p[P_NAME], 1);
            task->nextSubstate(task);
            return;
        case 2:
            if (!gymPanelOpen(&p[P_NAME])) return;
            menuStartFade(&p[P_GRID], 1);
            task->nextSubstate(task);
            return;
        case 3:
            if (!gymPanelOpen(&p[P_GRID])) return;
            if (STGTRAIN_state.tableCount > 5) {
                m->arrowShown = 1;
                showHint(m, w);
            }
            menuStartFade(&p[P_DESC], 1);
            task->nextSubstate(task);
            return;
        case 4:
            if (!gymPanelOpen(&p[P_DESC])) return;
            showInfo(m, w, 1);
            m->cursorShown = 1;
            task->setSubstate(task, 10);
            return;
        case 10:
            pickTraining(m, w);
            return;
        case 50:
            // Cursor and arrow are drawn at full size whatever the panels' levels, so they must go
            // before the grid starts to shrink.
            m->cursorShown = 0;
            m->arrowShown = 0;
            gymHide(w[W_HINT]);
            menuStartFade(&p[P_GRID], 0);
            task->substate = 51;  // the step says how the menu closes
            return;
        case 51:
            if (!gymPanelClosed(&p[P_GRID])) return;
            showInfo(m, w, 0);
            gymHide(w[W_TITLE]);
            for (int32_t k : {P_TITLE, P_NAME, P_DESC}) menuStartFade(&p[k], 0);
            task->substate = 52;
            return;
        case 52:
            if (!gymPanelClosed(&p[P_DESC])) return;
            // A choice ends the task, while backing out leaves it alive in state 2, from where
            // openMenu can set it running again.
            if (task->step == CHOSEN)
                task->setState(task, TASK_DESTROY);
            else
                task->setState(task, 2);
            return;
    }
}

// gymDrawer must come first, as it resets the shared drawer that gymPanelScale then scales. A
// closed panel gives 0 and is not drawn.
void panelPiece(TrainMenu* m, int32_t panel, int32_t frame, int32_t x, int32_t y, int32_t pivotX, int32_t pivotY) {
    SpriteDrawer* d = gymDrawer(m->layerId, m->depth, 0);
    if (gymPanelScale(&m->panels[panel], pivotX, pivotY, 0)) d->draw(gymSheet(), frame, x, y);
}

void drawMenu(TrainMenu* m) {
    panelPiece(m, P_TITLE, 34, 146, 67, 320, 78);
    if (m->cursorShown) {
        gymBlink(&m->cursorClut, &m->cursorTime, CURSOR_TICKS, 4);
        SpriteDrawer* d = gymDrawer(m->layerId, m->depth, 0);
        d->setClutRow(m->cursorClut);
        d->draw(gymSheet(), 30, 148 + 40 * m->col, 100 + 40 * m->row);
    }
    if (m->panels[P_GRID].level > 0) {
        gymBlink(&m->iconFrame, &m->iconTime, ICON_TICKS, 4);
        for (int32_t c = 0; c < 8; c++) {
            const int32_t row = c / 4, col = c % 4, v = m->trainings[m->page][c];
            if (v == NO_PLACE) continue;
            SpriteDrawer* d = gymDrawer(m->layerId, m->depth, 0);
            // The pivot lies 20 right and 18 down from the icon's own corner, so the icons grow in
            // their places rather than from the middle of the grid. The result can be ignored
            // because the level is above 0 here.
            gymPanelScale(&m->panels[P_GRID], 168 + 40 * col, 118 + 40 * row, 1);
            const int32_t x = 148 + 40 * col, y = 100 + 40 * row;
            if (v < 0 || v >= TRAINING_IDS) {
                d->draw(gymSheet(), 95, x, y);
                continue;
            }
            const bool under = row == m->row && col == m->col;
            d->setClutRow(under ? 0 : 1);
            d->draw(gymIconSheet(), STGTRAIN_state.trainings[v].icons[under ? m->iconFrame : 0], x, y);
        }
    }
    if (m->arrowShown) {
        gymBlink(&m->arrowClut, &m->arrowTime, CURSOR_TICKS, 4);
        SpriteDrawer* d = gymDrawer(m->layerId, m->depth, 0);
        d->setClutRow(m->arrowClut);
        if (m->page == 0)
            d->draw(gymSheet(), 44, 228, 160);
        else
            d->draw(gymSheet(), 43, 148, 160);
    }
    panelPiece(m, P_NAME, 36, 143, 95, 320, 138);
    panelPiece(m, P_DESC, 35, 70, 186, 320, 205);
}

void openMenu(TrainMenu* m) { m->task.setState(&m->task, TASK_RUNNING); }
void closeMenu(TrainMenu* m) {
    m->task.setState(&m->task, TASK_RUNNING);
    m->task.setSubstate(&m->task, 50);
}

}  // namespace

// The returned pointer is cast back to TrainMenu in STGTRAIN_updateMenu, so task has to stay the
// first member. The child slots hold the four text windows.
Task* STGTRAIN_createMenu(TrainScreen* screen) {
    TrainMenu* m = (TrainMenu*)createTask(STGTRAIN_updateMenu, (int32_t)sizeof(TrainMenu), WINDOWS * (int32_t)sizeof(Task*));
    if (!m) return nullptr;
    m->open = openMenu;
    m->close = closeMenu;
    m->showInfo = showInfo;
    m->layerId = MENU_LAYER;
    m->depth = GYM_DEPTH;
    m->screen = screen;
    return &m->task;
}

void STGTRAIN_updateMenu(Task* task, Task** children) {
    TrainMenu* m = (TrainMenu*)task;
    if (task->state == TASK_FIRST) {
        task->nextState(task);
        const int32_t at[WINDOWS][2] = {{174, 73}, {163, 160}, {116, 192}, {116, 206}};
        for (int32_t i = 0; i < WINDOWS; i++)
            if (!children[i]) children[i] = gymTextWindow(MENU_LAYER, 1, at[i][0], at[i][1]);
        for (PanelAnim& p : m->panels) p.duration = 10;
        buildGrid(m);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    // Panels advance before the steps test them, and drawing comes last, so the picture already
    // shows what the steps changed in this frame.
    gymTickPanels(m->panels, PANELS);
    runMenu(m, children);
    drawMenu(m);
}
