/*
 * Builds the field menu's status, demo and card screens as one kind of paged screen without hooks.
 * The first update arms the pattern and creates the pages, and later ones run and draw it. The map
 * screen is a plain task that ends itself.
 */
#include "stand_ins/field_menu_parts_stand_in.h"

#include "menus/field_menu.h"
#include "stand_ins/stand_in_calls.h"

namespace {

enum { PAGE_WINDOW_SLOTS = 33 };

// The task pointer is cast to this struct, so `screen` must stay first, with the task at its
// start.
struct StandInScreen {
    PagedScreen screen;
    PartnerPage pages[3];
};

const PagedScreenHooks NO_HOOKS = {nullptr, nullptr, nullptr, 0};

void updatePaged(Task* task, Task** children) {
    StandInScreen* s = (StandInScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            task->nextState(task);
            STSTATUS_armPattern(&s->screen);
            // The pages get the task's child slots for their windows, which is why paged allocates
            // PAGE_WINDOW_SLOTS of them.
            STSTATUS_createPages(&s->screen, children, s->pages);
            return;
        case TASK_RUNNING:
            STSTATUS_runPattern(&s->screen, s->pages, &NO_HOOKS);
            STSTATUS_drawPattern(&s->screen, &NO_HOOKS);
            return;
        default:
            return;
    }
}

Task* paged(const char* name, FieldMenuScreen* menu, int32_t depth) {
    standInNote("%s", name);
    StandInScreen* s = (StandInScreen*)createTask(updatePaged, sizeof(StandInScreen), PAGE_WINDOW_SLOTS * sizeof(Task*));
    // A failed allocation is passed on as null before any field is touched.
    if (!s) return nullptr;
    s->screen.menu = menu;
    s->screen.layer = MENU_LAYER;
    s->screen.depth = depth;
    return &s->screen.task;
}

void endAtOnce(Task* task, Task**) { task->setState(task, TASK_DESTROY); }

}  // namespace

Task* STSTATUS_createStatusScreen(FieldMenuScreen* menu, int32_t) {
    return paged("STSTATUS_createStatusScreen", menu, 6);
}
Task* STSTATUS_createDemoScreen(FieldMenuScreen* menu, int32_t) { return paged("STSTATUS_createDemoScreen", menu, 6); }
Task* STSTATUS_createCardScreen(FieldMenuScreen* menu, int32_t) { return paged("STSTATUS_createCardScreen", menu, 6); }
Task* STSTATUS_createMapScreen(FieldMenuScreen*, int32_t) {
    standInNote("STSTATUS_createMapScreen");
    return createTask(endAtOnce, (int32_t)sizeof(Task), 0);
}
