// The title's logo: three sprites whose lit parts sweep through their
// palette rows once and stay on the last.
#include "menus/title.h"

#include "engine/sprite.h"

// Draws the logo from one fixed sprite and two whose palette rows are stepped through separate
// tables. After its first tick the task waits at substate 0 until the show callback sets substate
// 1, then sweeps and stays in TASK_RUNNING. With skip it goes to TASK_LEAVING instead, where fixed
// rows stand in for the sweep.
LogoTask* STQZTITL_startLogoTask(int32_t skip) {
    LogoTask* logo = (LogoTask*)createTask(STQZTITL_tickLogo, (int32_t)sizeof(LogoTask), 0);
    if (!logo) return nullptr;
    logo->skip = skip;
    logo->layerId = TITLE_LAYER;
    logo->depth = TITLE_DEPTH;
    logo->show = STQZTITL_showLogo;
    return logo;
}

void STQZTITL_showLogo(Task* piece) {
    if (piece->state == TASK_RUNNING) piece->setSubstate(piece, 1);
}

void STQZTITL_tickLogo(Task* task, Task**) {
    LogoTask* logo = (LogoTask*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (logo->skip)
                task->setState(task, TASK_LEAVING);
            else
                task->nextState(task);
            return;
        case TASK_RUNNING:
            if (task->substate == 0) return;
            if (task->substate == 1) {
                logo->visible = 1;
                task->nextSubstate(task);
                logo->anims[0].index = logo->anims[1].index = 0;
            }
            for (int32_t r = 0; r < 2; r++) {
                LogoAnim& a = logo->anims[r];
                if (a.done) continue;
                // The -1 is never used as a row: the index steps back to the entry before it, so a
                // -1 at index 12 gives row entry 11 again. From then on done keeps the index still
                // and the frame holds, though the other sweep may go on. Each table needs at least
                // one row before its -1.
                if (STQZTITL_logoFrames[r][a.index] == -1) {
                    a.done = 1;
                    a.index--;
                }
                a.frame = STQZTITL_logoFrames[r][a.index];
                a.index++;
            }
            STQZTITL_drawLogo(logo);
            return;
        case TASK_LEAVING:
            if (task->substate == 0) {
                logo->anims[0].frame = 11;
                logo->anims[1].frame = 7;
                logo->visible = 1;
                task->nextSubstate(task);
            }
            STQZTITL_drawLogo(logo);
            return;
        default: return;
    }
}

void STQZTITL_drawLogo(LogoTask* logo) {
    if (!logo->visible) return;
    SpriteDrawer* d = titleSheetDrawer();
    // All three sprites go through the same drawer, so the row is set again before each one.
    d->setClutRow(0);
    titleSheetDraw(d, 6, 29, 209);
    d->setClutRow(logo->anims[0].frame);
    titleSheetDraw(d, 3, 8, 28);
    d->setClutRow(logo->anims[1].frame);
    titleSheetDraw(d, 5, 20, 202);
}
