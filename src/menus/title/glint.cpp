// The glint: a flash that runs through its palette rows over the title and
// leaves the title lit. Japanese titles take the alternative form, whose
// flash stays on its last row.
#include "menus/title.h"

#include "engine/sprite.h"

namespace {

// Plays a flash by stepping through a table of palette rows, then settles into a lasting state
// that draws the lit sprite. Both forms share the task layout, the start helper and the first
// tick, and differ in their tables, places and how the flash ends. A task started without skip
// waits in TASK_RUNNING at substate 0 until the show callback sets substate 1; with skip it goes
// straight to TASK_LEAVING.
enum { LIT_FRAME = 2, FLASH_FRAME = 4, ALT_LAST = 11 };

GlintTask* startGlint(TaskUpdate update, int32_t skip) {
    GlintTask* glint = (GlintTask*)createTask(update, (int32_t)sizeof(GlintTask), 0);
    if (!glint) return nullptr;
    glint->skip = skip;
    glint->layerId = TITLE_LAYER;
    glint->depth = TITLE_DEPTH;
    glint->show = STQZTITL_showGlint;
    return glint;
}

void firstFrame(GlintTask* glint) {
    Task* task = &glint->task;
    // The skip path leaves lit alone because the first TASK_LEAVING tick sets it before drawing.
    if (glint->skip) {
        task->setState(task, TASK_LEAVING);
    } else {
        glint->lit = 0;
        task->nextState(task);
    }
}

void drawLit(int32_t x, int32_t y) {
    SpriteDrawer* d = titleSheetDrawer();
    d->setAltClut(0, 496);
    titleSheetDraw(d, LIT_FRAME, x, y);
}

void drawFlash(int32_t row, int32_t x, int32_t y) {
    SpriteDrawer* d = titleSheetDrawer();
    d->setClutRow(row);
    titleSheetDraw(d, FLASH_FRAME, x, y);
}

}  // namespace

void STQZTITL_showGlint(Task* piece) {
    // Outside TASK_RUNNING the call is ignored, so it has to come after the first tick. Called
    // again during the flash, it starts the table over.
    if (piece->state == TASK_RUNNING) piece->setSubstate(piece, 1);
}

GlintTask* STQZTITL_startGlintAltTask(int32_t skip) { return startGlint(STQZTITL_tickGlintAlt, skip); }

void STQZTITL_tickGlintAlt(Task* task, Task**) {
    GlintTask* glint = (GlintTask*)task;
    switch (task->state) {
        case TASK_FIRST: firstFrame(glint); return;
        case TASK_RUNNING:
            if (task->substate == 0) return;
            if (task->substate == 1) {
                glint->index = 0;
                task->nextSubstate(task);
            }
            glint->frame = STQZTITL_glintAltFrames[glint->index];
            // Indexes 0 to 11 are each shown for one update, so the table needs twelve entries.
            // The twelfth is still drawn below, and the next tick takes over in TASK_LEAVING.
            if (++glint->index > ALT_LAST) task->setState(task, TASK_LEAVING);
            STQZTITL_drawGlintAlt(glint);
            return;
        case TASK_LEAVING:
            if (task->substate == 0) {
                glint->frame = ALT_LAST;
                glint->lit = 1;
                task->nextSubstate(task);
            }
            STQZTITL_drawGlintAlt(glint);
            return;
        default: return;
    }
}

void STQZTITL_drawGlintAlt(GlintTask* glint) {
    if (glint->lit) drawLit(49, 121);
    drawFlash(glint->frame, 37, 114);
}

GlintTask* STQZTITL_startGlintTask(int32_t skip) { return startGlint(STQZTITL_tickGlint, skip); }

void STQZTITL_tickGlint(Task* task, Task**) {
    GlintTask* glint = (GlintTask*)task;
    switch (task->state) {
        case TASK_FIRST: firstFrame(glint); return;
        case TASK_RUNNING:
            if (task->substate == 0) return;
            if (task->substate == 1) {
                glint->index = 0;
                glint->frame = 0;
                task->nextSubstate(task);
            }
            glint->frame = STQZTITL_glintFrames[glint->index];
            // The -1 that ends the table also tells the drawing to leave the flash out. As lit is
            // still 0, this update draws neither sprite; the lit one appears on the next tick.
            if (glint->frame == -1) task->setState(task, TASK_LEAVING);
            STQZTITL_drawGlint(glint);
            glint->index++;
            return;
        case TASK_LEAVING:
            // Substate 0 marks the first tick in this state, whether the flash ran out or was
            // skipped, so both ways end in the same picture.
            if (task->substate == 0) {
                glint->frame = -1;
                glint->lit = 1;
                task->nextSubstate(task);
            }
            STQZTITL_drawGlint(glint);
            return;
        default: return;
    }
}

void STQZTITL_drawGlint(GlintTask* glint) {
    if (glint->lit) drawLit(253, 100);
    if (glint->frame != -1) drawFlash(glint->frame, 243, 90);
}
