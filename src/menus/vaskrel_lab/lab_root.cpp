// The lab root: loads the lab's files, compacts the party, owns the main
// menu and the screen it opens, draws the sliding backdrop and, once the
// closing fade is done, returns to the field.
#include "menus/vaskrel_lab.h"

#include "engine/game_state.h"

namespace {

LabMenu* menuOf(Lab* lab) { return (LabMenu*)lab->task.children[LAB_CHILD_MENU]; }

void runLab(Lab* lab, Task** children) {
    Task* task = &lab->task;
    switch (task->substate) {
        case 0:
            if (!children[LAB_CHILD_MENU]) children[LAB_CHILD_MENU] = STGVKLAB_createMenu(lab);
            task->nextSubstate(task);
            return;
        case 1: {
            LabMenu* menu = (LabMenu*)children[LAB_CHILD_MENU];
            if (!menu) {
                task->setSubstate(task, 3);
                return;
            }
            if (!menu->picked) return;
            int32_t choice = menu->choice >= 0 && menu->choice < 3 ? menu->choice : 0;
            children[LAB_CHILD_SCREEN] = STGVKLAB_screens[choice](lab);
            task->nextSubstate(task);
            return;
        }
        case 2:
            if (children[LAB_CHILD_SCREEN]) return;
            if (LabMenu* menu = (LabMenu*)children[LAB_CHILD_MENU]) menu->picked = 0;
            task->setSubstate(task, 1);
            return;
        case 3: {
            Task* fade = children[LAB_CHILD_FADE];
            // Without a fader (none could be made) the lab still leaves.
            if (!fade || fade->state == TASK_LEAVING) task->setState(task, TASK_DESTROY);
            return;
        }
    }
}

void drawBackdrop(Lab* lab) {
    // The backdrop slides one pixel down and right every second frame and
    // repeats every 192 frames: 0, 1, 1, 2, 2, ... 95, 95, 0, 0, 1, ...
    if (lab->bgTick) {
        if (++lab->bgScroll > LAB_BACKDROP_WRAP) lab->bgScroll = 0;
        lab->bgTick = 0;
    } else {
        lab->bgTick = 1;
    }
    labDrawer(7, 0)->draw(labSheet(), LAB_BACKDROP_FRAME, lab->bgScroll, lab->bgScroll);
}

}  // namespace

Task* STGVKLAB_createLab() {
    Lab* lab = (Lab*)createTask(STGVKLAB_updateLab, (int32_t)sizeof(Lab), LAB_CHILDREN * (int32_t)sizeof(Task*));
    if (!lab) return nullptr;
    lab->layer = MENU_LAYER;
    lab->openMenu = STGVKLAB_openLabMenu;
    lab->closeMenu = STGVKLAB_closeLabMenu;
    lab->menuOpen = STGVKLAB_labMenuRunning;
    lab->packParty = STGVKLAB_packParty;
    lab->fadeOut = STGVKLAB_fadeOutLab;
    return &lab->task;
}

void STGVKLAB_updateLab(Task* task, Task** children) {
    Lab* lab = (Lab*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (task->substate == 0) {
                STGVKLAB_data.funcs.loadFiles();
                task->nextSubstate(task);
            } else if (!STGVKLAB_data.funcs.filesLoading()) {
                task->nextState(task);
                lab->partySize = LAB_PARTY_PLACES;
                lab->packParty(lab);
            }
            return;
        case TASK_RUNNING:
            runLab(lab, children);
            drawBackdrop(lab);
            return;
        case TASK_DESTROY:
            // The tree of a mode being left is torn down through this state
            // too; that must not replace the mode being asked for.
            if (!GAME.funcs.isModeChangePending()) GAME.funcs.requestMode(GAME.fieldMode, 0);
            return;
    }
}

void STGVKLAB_packParty(Lab* lab) {
    int32_t* party = GAME.party;
    lab->partyCount = 0;
    for (int i = 0; i < LAB_PARTY_PLACES; i++)
        if (party[i] >= 0) lab->partyCount++;
    for (int i = 0; i < LAB_PARTY_PLACES; i++) {
        if (party[i] >= 0) continue;
        for (int j = i + 1; j < LAB_PARTY_PLACES; j++) {
            if (party[j] < 0) continue;
            party[i] = party[j];
            party[j] = -1;
            break;
        }
    }
}

int32_t STGVKLAB_labMenuRunning(Lab* lab) {
    LabMenu* menu = menuOf(lab);
    return menu && menu->task.state == TASK_RUNNING;
}

int32_t STGVKLAB_openLabMenu(Lab* lab) {
    if (!STGVKLAB_labMenuRunning(lab)) return 0;
    LabMenu* menu = menuOf(lab);
    menu->open(menu);
    return 1;
}

int32_t STGVKLAB_closeLabMenu(Lab* lab) {
    if (!STGVKLAB_labMenuRunning(lab)) return 0;
    LabMenu* menu = menuOf(lab);
    menu->close(menu);
    return 1;
}

void STGVKLAB_fadeOutLab(Lab* lab) {
    ScreenFade* fade = menuCreateFader(&STGVKLAB_kit);
    if (!fade) return;
    lab->task.children[LAB_CHILD_FADE] = &fade->task;
    fade->start(fade, 0, LAB_CLOSE_FRAMES);
}
