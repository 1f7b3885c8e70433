// The player turn controller (task 14) and the command row. The turn loop
// sets the controller's substate and waits until it is back at 0; the
// controller runs one menu at a time through its result cell and leaves the
// decision in `action`, `arg`, `vaskrel` and `pairTech`.
#include "battle/battle_mode/menu.h"
#include "battle/normal_battle/turn_loop.h"
#include "engine/sound.h"
#include "battle/battle_mode/camera.h"
#include "battle/battle_mode/battle_script.h"

namespace {

enum TurnSubstate { TURN_IDLE = 0, TURN_SHOW_HUD = 1, TURN_COMMAND = 2, TURN_CONFUSED = 3, TURN_KNOCK_OUT = 4 };
enum TurnStep { STEP_COMMANDS = 0, STEP_FORM = 1, STEP_ITEM = 2, STEP_TECH = 3, STEP_SWITCH = 4 };
// These are the cursor's row numbers, and their order matters: the sleep test takes rows up to
// ROW_FORM, which covers attack, technique and form.
enum Command { ROW_ATTACK, ROW_TECH, ROW_FORM, ROW_SWITCH, ROW_ITEM, ROW_RUN };
// Numbered apart from the rows: ROW_TECH is 1 but its action is 4, and ROW_RUN is 5 but its action
// is 1. A row must be translated, not copied into action.
enum Action { ACTION_ATTACK = 0, ACTION_RUN = 1, ACTION_FORM = 2, ACTION_ITEM = 3, ACTION_TECH = 4, ACTION_SWITCH = 5, ACTION_PAIR = 6, ACTION_LOST = -1 };
enum { COMMAND_ROW_TEXT = 1, SECOND_STAGE = 2 };

void finish(Task* task) { task->setSubstate(task, TURN_IDLE); }
// Needs setSubstate to bring the step back to 0; with the step left at STEP_ITEM, the update would
// run the item menu again.
void backToCommands(Task* task) { task->setSubstate(task, TURN_COMMAND); }

// Keeps a child that is already there, so coming back to the command row does not build a second
// HUD or camera over the first.
void makeIfMissing(Task** children, int32_t slot, Task* (*make)()) {
    if (!children[slot]) children[slot] = make();
}

// Opens a menu once: 1 when this frame made it, so the result is read from
// the next frame on.
bool opening(Task* task, int32_t stage) {
    // Relies on the counter starting at 0 when a step begins: the first call ticks it to 1 and
    // returns true, later calls find 1 and let the result be read.
    if (task->counter == stage) return false;
    task->tickCounter(task);
    return true;
}

void runCommandMenu(PlayerTurn* t, Task** children) {
    Task* task = &t->task;
    if (opening(task, 1)) {
        makeIfMissing(children, TURN_HUD, FIGHTSTG_createHud);
        if (!children[TURN_COMMANDS]) children[TURN_COMMANDS] = &FIGHTSTG_createCommandMenu(t->command, &t->result)->task;
        makeIfMissing(children, TURN_PARTNER_VIEW, FIGHTSTG_createPartnerView);
        makeIfMissing(children, TURN_SHOT_CAMERA, FIGHTSTG_createShotCamera);
        // The cell is shared by the menus. When the command row was already there its creator did
        // not run, and an old -2 from a cancelled menu would be taken for a row next frame.
        t->result = MENU_OPEN;
        return;
    }
    const int32_t r = t->result;
    if (r == MENU_OPEN) return;
    // Remembered so that a command row remade after a cancel starts on the same row, for example
    // on ROW_ITEM after leaving the item menu.
    t->command = r;
    switch (r) {
        case ROW_ATTACK:
            // Attack and run need no further choice and end the turn's input here; the other rows
            // move on to a step with its own menu.
            t->action = ACTION_ATTACK;
            finish(task);
            break;
        case ROW_TECH:
            task->setStep(task, STEP_TECH);
            break;
        case ROW_FORM:
            task->setStep(task, STEP_FORM);
            break;
        case ROW_SWITCH:
            task->setStep(task, STEP_SWITCH);
            // Entering from the command row starts the switch menu at its first line. A cancel
            // inside runSwitch does not pass here and so keeps the line.
            t->switchLine = 0;
            break;
        case ROW_ITEM:
            task->setStep(task, STEP_ITEM);
            break;
        case ROW_RUN:
            t->action = ACTION_RUN;
            finish(task);
            break;
        default:
            break;
    }
}

// The form change, item and technique runners: one menu in slot 3, -2 goes
// back to the command row.
void runListMenu(PlayerTurn* t, Task** children, int32_t step) {
    Task* task = &t->task;
    if (opening(task, 1)) {
        if (step == STEP_FORM) {
            // The cell carries the active partner into the form menu's creator. The next update
            // takes a value other than MENU_OPEN as an answer, so the cell must be back at
            // MENU_OPEN by then.
            t->result = battleActivePartner();
            children[TURN_MENU] = (Task*)FIGHTSTG_createVaskvolveMenu(&t->result);
        } else if (step == STEP_ITEM) {
            children[TURN_MENU] = (Task*)FIGHTSTG_createItemMenu(&t->result);
        } else {
            children[TURN_MENU] = (Task*)FIGHTSTG_createTechMenu(&t->result);
        }
        return;
    }
    const int32_t r = t->result;
    if (r == MENU_OPEN) return;
    if (r == MENU_CANCELLED) {
        backToCommands(task);
        return;
    }
    if (step == STEP_FORM) {
        t->action = ACTION_FORM;
        // A form change needs two values: the partner in arg and the chosen form in vaskrel. Items
        // and techniques need just arg.
        t->arg = battleActivePartner();
        t->vaskrel = r;
    } else {
        t->action = step == STEP_ITEM ? ACTION_ITEM : ACTION_TECH;
        t->arg = r;
    }
    finish(task);
}

// The switch menu, then the switch-in menu for the picked fighter; a cancel
// in the second remakes the first on the row picked before.
void runSwitch(PlayerTurn* t, Task** children, bool knockOut) {
    Task* task = &t->task;
    // The counter holds the stage: 0 means the switch menu is still to be made, 1 that it is
    // awaited, 2 that the second menu is awaited.
    if (task->counter < SECOND_STAGE) {
        if (task->counter != 1) {
            task->setCounter(task, 1);
            // A knock-out enters this function without passing runCommandMenu, which otherwise
            // makes the shot camera.
            if (knockOut) makeIfMissing(children, TURN_SHOT_CAMERA, FIGHTSTG_createShotCamera);
            if (!children[TURN_MENU])
                children[TURN_MENU] = (Task*)FIGHTSTG_createSwitchMenu(&t->result, &t->switchLine, knockOut ? 0 : 1);
            return;
        }
        const int32_t r = t->result;
        if (r == MENU_OPEN) return;
        if (r == MENU_CANCELLED) {
            // After a knock-out there is no way back; the switch menu gives
            // -2 only when it lists nobody, and no slot is made of it.
            if (knockOut)
                task->setCounter(task, 0);
            else
                backToCommands(task);
            return;
        }
        // The pick must be saved before the next menu is made, because both menus answer through
        // the same cell.
        t->arg = r;
        // After a knock-out the menu gets no pairTech cell, as a pair action is not accepted
        // there.
        children[TURN_SWITCH_IN] = knockOut ? (Task*)FIGHTSTG_createSwitchInMenu(&t->result)
                                            : (Task*)FIGHTSTG_createPairSwitchMenu(&t->result, &t->pairTech);
        task->setCounter(task, SECOND_STAGE);
        return;
    }
    const int32_t r = t->result;
    if (r == MENU_OPEN) return;
    // Tested before the result is unpacked: -2 would split into low bits 14 and vaskrel -1 and
    // pass for a pair action.
    if (r == MENU_CANCELLED) {
        // Counter 0 sends the next update back to the first stage, where switchLine still holds
        // the old row.
        task->setCounter(task, 0);
        return;
    }
    if (knockOut && (r & 15) != 0) return;
    // The low four bits choose the action and the rest is the vaskrel. 83 is 5 * 16 + 3, a pair
    // action with vaskrel 5; 80 is a plain switch to 5.
    t->action = (r & 15) != 0 ? ACTION_PAIR : ACTION_SWITCH;
    t->vaskrel = r >> 4;
    finish(task);
    t->switchLine = 0;
}

void runConfusedMenu(PlayerTurn* t, Task** children) {
    Task* task = &t->task;
    if (opening(task, 1)) {
        // The view and the camera come first because the confused menu is handed both pointers.
        makeIfMissing(children, TURN_PARTNER_VIEW, FIGHTSTG_createPartnerView);
        makeIfMissing(children, TURN_SHOT_CAMERA, FIGHTSTG_createShotCamera);
        if (!children[TURN_COMMANDS])
            children[TURN_COMMANDS] =
                (Task*)FIGHTSTG_createConfusedMenu(&t->result, children[TURN_PARTNER_VIEW], children[TURN_SHOT_CAMERA]);
        t->result = MENU_OPEN;
        return;
    }
    if (t->result == MENU_OPEN) return;
    // Result 0 is an attack; any other answer loses the turn.
    t->action = t->result == 0 ? ACTION_ATTACK : ACTION_LOST;
    finish(task);
}

void runIdle(PlayerTurn* t, Task** children) {
    Task* task = &t->task;
    // The step leaves 0 at the end of this function, so the clean-up runs once for each return to
    // idle and not on every idle frame.
    if (task->step != 0) return;
    t->command = 0;
    // Children below TURN_COMMANDS are left alone and live on between turns.
    for (int32_t slot = TURN_COMMANDS; slot < TURN_CHILDREN; slot++)
        if (children[slot]) children[slot]->setState(children[slot], TASK_DESTROY);
    task->nextStep(task);
}

}  // namespace

Task* FIGHTSTG_startPlayerTurn() {
    return createTaskWithId(FIGHTSTG_updatePlayerTurn, sizeof(PlayerTurn), TURN_CHILDREN * sizeof(Task*),
                            PLAYER_TURN_TASK_ID);
}

// Sets the substate, not the step. The request is dropped without a report when the controller is
// not found or has not yet left its first update.
void FIGHTSTG_setPlayerTurnStep(int32_t substate) {
    Task* t = TASK_REGISTRY.funcs.find(PLAYER_TURN_TASK_ID, -1, -1);
    if (t && t->state == TASK_RUNNING) t->setSubstate(t, substate);
}

void FIGHTSTG_updatePlayerTurn(Task* task, Task** children) {
    PlayerTurn* t = (PlayerTurn*)task;
    if (task->state == TASK_FIRST) {
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING) return;
    switch (task->substate) {
        case TURN_SHOW_HUD:
            makeIfMissing(children, TURN_HUD, FIGHTSTG_createHud);
            task->setSubstate(task, TURN_IDLE);
            return;
        case TURN_COMMAND:
            switch (task->step) {
                case STEP_COMMANDS:
                    runCommandMenu(t, children);
                    return;
                case STEP_FORM:
                case STEP_ITEM:
                case STEP_TECH:
                    runListMenu(t, children, task->step);
                    return;
                case STEP_SWITCH:
                    runSwitch(t, children, false);
                    return;
                default:
                    return;
            }
        case TURN_CONFUSED:
            runConfusedMenu(t, children);
            return;
        case TURN_KNOCK_OUT:
            runSwitch(t, children, true);
            return;
        // Substate 0 lands here, and so does any value the cases above do not know.
        default:
            runIdle(t, children);
            return;
    }
}

CommandMenu* FIGHTSTG_createCommandMenu(int32_t start, int32_t* result) {
    // Child 0 is the cursor and the rows follow from child 1, hence the extra cell.
    CommandMenu* m = (CommandMenu*)createTask(FIGHTSTG_updateCommandMenu, sizeof(CommandMenu), (1 + COMMAND_ROWS) * sizeof(Task*));
    if (!m) return nullptr;
    m->start = start;
    // The menu keeps the pointer and writes through it at the confirm, so the cell must outlive
    // the menu. Here it is a field of the controller.
    m->result = result;
    *result = MENU_OPEN;
    return m;
}

void FIGHTSTG_showCommands(CommandMenu*, Task** children) {
    // Row windows already made are kept; a second call does nothing.
    if (children[1]) return;
    for (int32_t i = 0; i < COMMAND_ROWS; i++)
        battleWindowText(battleWindow(children, 1 + i, 1, 36, 109 + 19 * i), TEXT_BATTLE, COMMAND_ROW_TEXT + i);
    const uint8_t flags = battleActivePlayer()->flags;
    for (int32_t i = 0; i < COMMAND_ROWS; i++) {
        // Sleep greys rows 0 to 2 and the restriction greys the form row alone. The confirm in
        // FIGHTSTG_updateCommandMenu repeats these tests, so change both together.
        const bool grey = ((flags & STATUS_SLEEP) && i <= ROW_FORM) || ((flags & STATUS_RESTRICT_1) && i == ROW_FORM);
        if (grey) ((TextWindow*)children[1 + i])->setPalette((TextWindow*)children[1 + i], PALETTE_GREY);
    }
}

void FIGHTSTG_updateCommandMenu(Task* task, Task** children) {
    CommandMenu* m = (CommandMenu*)task;
    MenuCursor* cursor = (MenuCursor*)children[0];
    if (task->state == TASK_FIRST) {
        cursor = FIGHTSTG_createCursor(&FIGHTSTG_commandCursor);
        children[0] = &cursor->task;
        cursor->sel = m->start;
        FIGHTSTG_showCommands(m, children);
        task->setState(task, TASK_RUNNING);
        return;
    }
    if (task->state != TASK_RUNNING || !cursor) return;
    if (!(battlePadPressed() & MENU_PAD_CONFIRM)) return;
    // Played before the status tests, so a refused row sounds as well.
    SOUND.playSound(MENU_SOUND_CONFIRM);
    // The status is read at the confirm: it may have changed since the menu opened.
    const uint8_t flags = battleActivePlayer()->flags;
    const int32_t row = cursor->sel;
    // A refused row writes no result, and the menu stays open for another choice.
    if ((flags & STATUS_SLEEP) && row <= ROW_FORM) return;
    if ((flags & STATUS_RESTRICT_1) && row == ROW_FORM) return;
    *m->result = row;
    task->setState(task, TASK_DESTROY);
    cursor->locked = 1;
}
