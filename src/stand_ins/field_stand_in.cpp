/*
 * Notes field calls and returns null for events, effects and cutscenes. The field menu's strip is
 * a task that, instead of reading the pad, uses an option set beforehand by standInFieldMenuPick
 * and reports it through FIELD_MENU_CHOICE.
 */
#include "stand_ins/field_stand_in.h"

#include "engine/game_state.h"
#include "field/field_actors.h"
#include "pc/ext_tables.h"
#include "stand_ins/stand_in_calls.h"

Task* FIELDSTG_createStoryEvents(void* owner) {
    standInNote("FIELDSTG_createStoryEvents");
    return nullptr;
}
FieldMenuChoice FIELD_MENU_CHOICE;

namespace {

enum { FIELD_MENU_MODE = 0x1000, KEY_ITEM_EXTRA_ROW = 402 };

// -1 means no pick is waiting; options count from 0.
int32_t gStripPick = -1;

void updateStandInStrip(Task* task, Task**) {
    // Waits out a pending mode change, then acts only once, since nextState leaves TASK_FIRST.
    if (task->state != TASK_FIRST || GAME.funcs.isModeChangePending()) return;
    task->nextState(task);
    const int8_t* extraItem = pcItemCountRef(KEY_ITEM_EXTRA_ROW);
    FIELD_MENU_CHOICE.extra = extraItem && *extraItem > 0 ? 1 : 0;
    const bool inMenu = GAME.funcs.getMode() == FIELD_MENU_MODE;
    const int32_t pick = gStripPick;
    // The pick is used up here, so the next strip does not repeat it.
    gStripPick = -1;
    if (pick >= 0) {
        FIELD_MENU_CHOICE.option = pick;
        // Outside the menu, a pick of 3 stores option 3 and requests mode 0x1000. Inside it, the
        // strip stores the option and destroys itself.
        if (!inMenu) GAME.funcs.requestMode(FIELD_MENU_MODE, 0);
        if (inMenu) task->setState(task, TASK_DESTROY);
    } else {
        // A cancel: the menu goes back to the field and waits for the change.
        GAME.funcs.requestMode(GAME.fieldMode, 0);
    }
}

}  // namespace

void standInFieldMenuPick(int32_t option) { gStripPick = option; }

Task* FIELDSTG_createFieldMenu(int32_t layerId, int32_t cursor) {
    standInNote("FIELDSTG_createFieldMenu %d %d", layerId, cursor);
    // Outside the menu a strip without a pick would take the cancel branch and request the field
    // mode, so none is created.
    if (GAME.funcs.getMode() != FIELD_MENU_MODE && gStripPick < 0) return nullptr;
    return createTask(updateStandInStrip, (int32_t)sizeof(Task), 0);
}
Task* FIELDSTG_createFieldEffect(const Vec2* pos, int32_t kind) {
    standInNote("FIELDSTG_createFieldEffect %d %d %d", pos->x, pos->y, kind);
    return nullptr;
}
Task* FIELDSTG_createCutscene(int32_t kind) {
    standInNote("FIELDSTG_createCutscene %d", kind);
    return nullptr;
}

