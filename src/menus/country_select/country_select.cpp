// The language selection: its root, which sets the screen up and plays the
// music, and the menu, which opens the panels one after the other, takes the
// player's choice and leaves for the title's first movie.
#include "menus/country_select.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sound.h"
#include "menus/front_end.h"
#include "pc/tim_loader.h"

namespace {

// Sets up the display for a language choice and runs it as a root task with one menu child. The
// root waits for its sound bank, loads the images, creates the layer and the menu, starts the
// music, and stops it when destroyed. The menu owns the background, the panels and the cursor and
// steers them by setting their state to TASK_LEAVING. Its substates alternate between an action
// that clears the timer and a wait that counts it, up to the confirm, the closing and the request
// for the next mode.
enum { PRIM_BUFFERS = 40960, OT_SHIFT = 3, CLUT_X = 0, CLUT_Y = 496, IMAGE_X = 640, IMAGE_Y = 0 };

// Substates of the menu that wait; each counts `timer`.
void waitAlready(CountryMenuTask* menu, int32_t last) {
    if (menu->timer++ >= last) menu->task.nextSubstate(&menu->task);
}

// Counts before comparing, so from timer 0 a count of 6 passes on the sixth update, one earlier
// than waitAlready with the same number.
void waitReaching(CountryMenuTask* menu, int32_t count) {
    if (++menu->timer >= count) menu->task.nextSubstate(&menu->task);
}

// The effect depends on the child: a panel opens or folds, whichever is next, while the cursor and
// the background play their ending. Slots whose task could not be created are skipped.
void act(Task** children, int32_t slot) {
    if (children[slot]) children[slot]->setState(children[slot], TASK_LEAVING);
}

// The selection stops at both ends without wrapping, and the sound plays only when it really
// moves.
void moveSelection(CountryMenuTask* menu) {
    if (frontPressedOrRepeated(FRONT_UP)) {
        if (menu->selection > 0) {
            SOUND.playSound(MENU_SOUND_MOVE);
            menu->selection--;
        }
    } else if (frontPressedOrRepeated(FRONT_DOWN)) {
        if (menu->selection <= CNTY_SEL_LAST_CHOICE - 1) {
            SOUND.playSound(MENU_SOUND_MOVE);
            menu->selection++;
        }
    }
}

void runMenu(CountryMenuTask* menu, Task** children) {
    Task* task = &menu->task;
    switch (task->substate) {
        case 0:
            act(children, CNTY_CHILD_RIGHT_PANEL);
            menu->timer = 0;
            task->nextSubstate(task);
            return;
        case 1: return waitAlready(menu, 6);
        case 2:
            menu->timer = 0;
            act(children, CNTY_CHILD_LEFT_PANEL);
            task->nextSubstate(task);
            return;
        case 3: return waitAlready(menu, 11);
        case 4:
            menu->timer = 0;
            act(children, CNTY_CHILD_TOP_PANEL);
            task->nextSubstate(task);
            return;
        case 5: return waitAlready(menu, 6);
        case 6:
            // Created only now, so that no cursor is drawn while the panels are still opening.
            children[CNTY_CHILD_CURSOR] = (Task*)CNTY_SEL_startCursorTask();
            task->nextSubstate(task);
            return;
        case 7: {
            if (frontPressed(FRONT_START)) {
                SOUND.playSound(MENU_SOUND_CONFIRM);
                act(children, CNTY_CHILD_CURSOR);
                task->nextSubstate(task);
                menu->timer = 0;
                // The selection is an index into the table, not the language number: choice 0
                // stores 2, choice 6 stores 0.
                LANGUAGE = CNTY_SEL_languages[menu->selection];
            } else {
                moveSelection(menu);
            }
            CursorTask* cursor = (CursorTask*)children[CNTY_CHILD_CURSOR];
            // Passed on each update, including the confirming one, so the flash plays on the
            // chosen entry. Later substates leave the cursor slot alone.
            if (cursor) cursor->setSelection(cursor, menu->selection);
            return;
        }
        // Outlasts the cursor's 42-tick flash and also gives the top panel time to finish opening,
        // so the next trigger folds it.
        case 8: return waitReaching(menu, 43);
        case 9:
            // The same trigger that opened the panels; each has flipped its phase since, so now
            // they fold together.
            act(children, CNTY_CHILD_RIGHT_PANEL);
            act(children, CNTY_CHILD_LEFT_PANEL);
            act(children, CNTY_CHILD_TOP_PANEL);
            menu->timer = 0;
            task->nextSubstate(task);
            return;
        case 10: return waitReaching(menu, 6);
        case 11:
            // The fade's 30 updates are counted afresh, so the request comes
            // once the screen is dark.
            act(children, CNTY_CHILD_BACKGROUND);
            menu->timer = 0;
            task->nextSubstate(task);
            return;
        case 12: return waitReaching(menu, 31);
        case 13:
            // Tests the stored LANGUAGE, so only the last table entry, 0, takes the first mode.
            GAME.funcs.requestMode(LANGUAGE == 0 ? 0x0E01 : 0x0E02, 0);
            task->setState(task, TASK_DESTROY);
            return;
    }
}

}  // namespace

// Indexed by the menu's selection, so the order must match the order of the cursor's sprites.
const uint8_t CNTY_SEL_languages[7] = {2, 3, 5, 4, 6, 1, 0};
const CntySelRect CNTY_SEL_screenRect = {0, 0, 320, 240};
const CntySelRect CNTY_SEL_vramRect = {0, 0, 1024, 512};
// Reaches beyond the 240 lines of the screen at both ends: y runs from -15 to 245.
const CntySelRect CNTY_SEL_fadeRect = {0, -15, 320, 260};

Task* CNTY_SEL_start() {
    RECT vram = {CNTY_SEL_vramRect.x, CNTY_SEL_vramRect.y, CNTY_SEL_vramRect.w, CNTY_SEL_vramRect.h};
    ClearImage2(&vram, 0, 0, 0);
    Task* root = createTask(CNTY_SEL_tickScreen, (int32_t)sizeof(Task), (int32_t)sizeof(Task*));
    SOUND.loadBank(CNTY_SEL_BANK);
    return root;
}

void CNTY_SEL_tickScreen(Task* task, Task** children) {
    switch (task->state) {
        case TASK_FIRST: {
            // Returning without a state change repeats this test on the next update, so the setup
            // below runs once, after the bank has loaded.
            if (SOUND.isLoading()) return;
            GFX.funcs.reset();
            GFX.funcs.allocPrimBuffers(PRIM_BUFFERS);
            GFX.funcs.setDisplayMode(320, 240, 0, 0);
            TimLoader loader;
            initTimLoader(&loader);
            // These positions must agree with the pieces: their drawer reads its texture at 640, 0
            // and the left panel its alternate clut at 0, 496.
            loader.setImagePos(IMAGE_X, IMAGE_Y);
            loader.setClutPos(CLUT_X, CLUT_Y);
            if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)CNTY_SEL_FILE << 16 | 1))
                loader.loadArchive(archive);
            RECT area = {CNTY_SEL_screenRect.x, CNTY_SEL_screenRect.y, CNTY_SEL_screenRect.w, CNTY_SEL_screenRect.h};
            if (Layer* layer = GFX.funcs.createLayer(&area, OT_SHIFT, CNTY_SEL_LAYER)) layer->setBgColor(layer, 31, 31, 31);
            CountryMenuTask* menu = CNTY_SEL_startMenuTask();
            children[0] = menu ? &menu->task : nullptr;
            task->nextState(task);
            SOUND.playSound(CNTY_SEL_MUSIC);
            return;
        }
        case TASK_DESTROY: SOUND.stopSound(CNTY_SEL_MUSIC); return;
        default: return;
    }
}

CountryMenuTask* CNTY_SEL_startMenuTask() {
    return (CountryMenuTask*)createTask(CNTY_SEL_tickMenu, (int32_t)sizeof(CountryMenuTask),
                                        CNTY_CHILDREN * (int32_t)sizeof(Task*));
}

// The first tick creates everything but the cursor. The panels start folded, so only the
// background shows until runMenu triggers them.
void CNTY_SEL_tickMenu(Task* task, Task** children) {
    CountryMenuTask* menu = (CountryMenuTask*)task;
    if (task->state == TASK_FIRST) {
        children[CNTY_CHILD_BACKGROUND] = CNTY_SEL_startBackgroundTask();
        children[CNTY_CHILD_TOP_PANEL] = (Task*)CNTY_SEL_startTopPanelTask();
        children[CNTY_CHILD_RIGHT_PANEL] = (Task*)CNTY_SEL_startRightPanelTask();
        children[CNTY_CHILD_LEFT_PANEL] = (Task*)CNTY_SEL_startLeftPanelTask();
        menu->selection = 0;
        menu->timer = 0;
        task->nextState(task);
    } else if (task->state == TASK_RUNNING) {
        runMenu(menu, children);
    }
}
