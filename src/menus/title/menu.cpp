// The title menu: a "press Start" prompt that reports an idle player after
// 600 updates, then the new-game and continue options spreading out from the
// prompt's place, and the player's choice after a short blink.
#include "menus/title.h"

#include "engine/pad.h"
#include "engine/sound.h"
#include "engine/sprite.h"
#include "menus/front_end.h"
#include "shared/menu_sounds.h"

namespace {

// Runs the title menu in two stages, each with its own substates: TASK_RUNNING handles the prompt
// and the spread, TASK_LEAVING the choice between the two options. Starting with skip enters the
// second stage directly. Both stages share the timer, blink count, selection and drawing flags, so
// each step clears what the next one counts with. The result is left in choice, which is 0 while
// undecided, 1 or 2 for an option and 3 for an idle player.
enum {
    PROMPT_X = 79,
    PROMPT_Y = 166,
    CURSOR_FRAME = 7,
    SPREAD_UPDATES = 15,
    IDLE_UPDATES = 600,
    PROMPT_SELECTION = 2,
};

const int32_t SPREAD_SOUND = (int32_t)0x8004113E;

// A language outside the seven rows falls back to row 2 instead of reading past the table.
const uint8_t* spritesOfLanguage() { return STQZTITL_menuSprites[LANGUAGE >= 0 && LANGUAGE < 7 ? LANGUAGE : 2]; }

// Counts four updates per blink step; 1 on the update the blink grows.
int32_t blinkStep(TitleMenuTask* menu) {
    if (++menu->timer <= 3) return 0;
    menu->timer = 0;
    menu->blink++;
    return 1;
}

// Moves both options in a straight line from the prompt at t 0 to their own places at t 15.
// Multiplying before dividing keeps the whole-number steps even: a target x of 109 at t 5 gives 79
// + 30 * 5 / 15 = 89.
void placeOptions(TitleMenuTask* menu, int32_t t) {
    for (int32_t i = 0; i < 2; i++) {
        const TitlePoint& p = STQZTITL_menuCursorPositions[i];
        menu->options[i].x = PROMPT_X + (p.x - PROMPT_X) * t / SPREAD_UPDATES;
        menu->options[i].y = PROMPT_Y + (p.y - PROMPT_Y) * t / SPREAD_UPDATES;
    }
}

void runPressStart(TitleMenuTask* menu) {
    Task* task = &menu->task;
    switch (task->substate) {
        case 1:
            // The test sees the timer before it is raised, so from 0 the prompt becomes active on
            // the seventh update.
            if (menu->timer++ > 5) {
                menu->selection = PROMPT_SELECTION;
                menu->timer = 0;
                menu->showCursor = 1;
                task->setSubstate(task, 2);
            }
            return;
        case 2:
            if (frontPressed(FRONT_START)) {
                task->nextSubstate(task);
                // Clearing the timer before the idle test below keeps a press on the 600th update
                // from also reporting an idle player. That test then raises it to 1, so the first
                // blink step takes three updates instead of four.
                menu->timer = 0;
                SOUND.playSound(MENU_SOUND_ANSWER);
                menu->blink = 0;
            }
            if (++menu->timer > IDLE_UPDATES - 1) menu->choice = 3;
            return;
        case 3:
            blinkStep(menu);
            if (menu->blink >= 3) {
                task->nextSubstate(task);
                menu->showOptions = 1;
                // Both options start exactly where the prompt stood, so the switch from one sprite
                // to two does not jump.
                for (MenuOption& o : menu->options) o = {PROMPT_X, PROMPT_Y};
                menu->blink = 0;
                menu->showCursor = 0;
                SOUND.playSound(SPREAD_SOUND);
            }
            return;
        case 4:
            // Here t runs from 0 to 14 only; the options rest there through substate 5, and the
            // first update of runOptions puts them at 15.
            placeOptions(menu, menu->timer);
            if (++menu->timer > SPREAD_UPDATES - 1) {
                menu->timer = 0;
                task->nextSubstate(task);
            }
            return;
        case 5:
            if (++menu->timer > 5) task->setState(task, TASK_LEAVING);
            return;
    }
}

void runOptions(TitleMenuTask* menu) {
    Task* task = &menu->task;
    switch (task->substate) {
        // Sets up everything the options need, since with skip none of the prompt's steps have
        // run.
        case 0:
            menu->showOptions = 1;
            menu->selection = 1;
            menu->showCursor = 1;
            placeOptions(menu, SPREAD_UPDATES);
            task->nextSubstate(task);
            return;
        case 1:
            if (frontPressedOrRepeated(FRONT_UP)) {
                // The sound plays only when the cursor really moves. There is no wrapping, and if
                // both directions arrive in one update, down is handled last and wins.
                if (menu->selection != 0) SOUND.playSound(MENU_SOUND_CURSOR);
                menu->selection = 0;
            }
            if (frontPressedOrRepeated(FRONT_DOWN)) {
                if (menu->selection != 1) SOUND.playSound(MENU_SOUND_CURSOR);
                menu->selection = 1;
            }
            if (frontPressed(FRONT_CONFIRM)) {
                menu->timer = 0;
                SOUND.playSound(MENU_SOUND_ANSWER);
                task->nextSubstate(task);
            }
            return;
        case 2:
            blinkStep(menu);
            // With the timer cleared on confirm, the third blink step falls on the twelfth update.
            // The choice is published only then, and substate 3 just keeps the menu drawn.
            if (menu->blink > 2) {
                menu->choice = menu->selection == 0 ? 1 : 2;
                task->nextSubstate(task);
                menu->blink = 0;
            }
            return;
        default: return;
    }
}

void drawSprite(int32_t frame, int32_t clutRow, int32_t x, int32_t y) {
    SpriteDrawer* d = titleSheetDrawer();
    d->setClutRow(clutRow);
    titleSheetDraw(d, frame, x, y);
}

}  // namespace

TitleMenuTask* STQZTITL_startMenuTask(int32_t skip) {
    TitleMenuTask* menu = (TitleMenuTask*)createTask(STQZTITL_tickMenu, (int32_t)sizeof(TitleMenuTask), 0);
    if (!menu) return nullptr;
    menu->show = STQZTITL_showMenu;
    menu->reset = STQZTITL_resetMenu;
    menu->getChoice = STQZTITL_getMenuChoice;
    menu->layerId = TITLE_LAYER;
    menu->depth = TITLE_DEPTH;
    menu->skip = (int16_t)skip;
    return menu;
}

void STQZTITL_showMenu(TitleMenuTask* menu) {
    if (menu->task.state == TASK_RUNNING) menu->task.setSubstate(&menu->task, 1);
}

// Goes back to the waiting prompt without the short delay of substate 1 and starts the idle count
// again. Once the options stage has begun, the call has no effect.
void STQZTITL_resetMenu(TitleMenuTask* menu) {
    if (menu->task.state != TASK_RUNNING) return;
    menu->selection = PROMPT_SELECTION;
    menu->showCursor = 1;
    menu->timer = 0;
    menu->task.setSubstate(&menu->task, 2);
}

int32_t STQZTITL_getMenuChoice(TitleMenuTask* menu) { return menu->choice; }

void STQZTITL_tickMenu(Task* task, Task**) {
    TitleMenuTask* menu = (TitleMenuTask*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (menu->skip)
                task->setState(task, TASK_LEAVING);
            else
                task->nextState(task);
            // Cleared on the first tick, so a choice read before the player decides is 0.
            menu->choice = 0;
            return;
        case TASK_RUNNING:
            if (task->substate == 0) return;
            runPressStart(menu);
            STQZTITL_drawMenu(menu);
            return;
        case TASK_LEAVING:
            runOptions(menu);
            STQZTITL_drawMenu(menu);
            return;
        default: return;
    }
}

void STQZTITL_drawMenu(TitleMenuTask* menu) {
    const uint8_t* sprites = spritesOfLanguage();
    if (menu->showCursor) {
        int32_t sel = menu->selection >= 0 && menu->selection <= 2 ? menu->selection : (int32_t)PROMPT_SELECTION;
        const TitlePoint& at = STQZTITL_menuCursorPositions[sel];
        // The blink count serves as the palette row, so the cursor changes colour with each blink
        // step.
        drawSprite(CURSOR_FRAME, menu->blink, at.x, at.y - 1);
    }
    if (!menu->showOptions) {
        drawSprite(sprites[0], menu->selection == PROMPT_SELECTION ? 0 : 1, PROMPT_X, PROMPT_Y);
        return;
    }
    // Row 0 marks the selected option and row 1 the other. While the options spread, the selection
    // is still the prompt's 2, so both use row 1.
    drawSprite(sprites[1], menu->selection == 0 ? 0 : 1, menu->options[0].x, menu->options[0].y);
    drawSprite(sprites[2], menu->selection == 1 ? 0 : 1, menu->options[1].x, menu->options[1].y);
}
