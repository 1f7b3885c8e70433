/*
 * Runs the current game mode as a child of a root task and ends that task when another mode is
 * requested. The root's first update reads the mode, enters its state scope and starts it through
 * a table indexed by the mode's second byte. Later updates only watch for a pending change. The
 * new mode has to be committed before the next root task first updates, or the old one would start
 * again.
 */
#include "engine/mode.h"

#include "cardgame/album.h"
#include "cardgame/card_battle.h"
#include "cardgame/card_shop.h"
#include "cardgame/deck_editor.h"
#include "engine/game_state.h"
#include "menus/country_select.h"
#include "menus/gym.h"
#include "menus/item_shop.h"
#include "menus/memcard.h"
#include "menus/player_name.h"
#include "menus/title.h"
#include "menus/partner_name.h"
#include "menus/vaskrel_lab.h"
#include "pc/state_scope.h"
#include "pc/pad_harness.h"
#include "battle/battle_mode/battle.h"
#include "battle/report.h"
#include "menus/field_menu.h"
#include "field/field_mode.h"
#include "pc/boot_seed.h"
#include "pc/mod_stages.h"

#include <cstdio>
#include <cstdlib>

Task* pcStartField() { return FIELDSTG_start(); }
Task* pcStartDeckEditor() { return STCRDDEK_start(); }
Task* pcStartPlayerName() { return STPLNMET_start(); }
// The seeding call comes before the start function, so its effects are in place when the battle's
// first code runs. The memory card, lab and field menu keep the same order.
Task* pcStartBattle() {
    pcSeedTechs();
    return FIGHTSTG_start();
}
Task* pcStartCardGame() { return CARDGAME_start(); }
Task* pcStartGym() { return STGTRAIN_start(); }
Task* pcStartPartnerName() { return STVKNAME_start(); }
Task* pcStartMemCard() {
    pcSeedItems();
    pcSeedTechs();
    return STGMCARD_start();
}
Task* pcStartVaskLab() {
    pcSeedTechs();
    return STGVKLAB_createScene();
}
Task* pcStartTitle() { return STQZTITL_start(); }
Task* pcStartItemShop() { return STITSHOP_start(); }
Task* pcStartFieldMenu() {
    pcSeedTechs();
    return STSTATUS_start();
}
Task* pcStartCardAlbum() { return STCRDABM_start(); }
Task* pcStartCardShop() { return STCRDSHP_start(); }
Task* pcStartBattleReport() { return STFGTREP_start(); }
Task* pcStartCountrySelect() { return CNTY_SEL_start(); }

// The row is bits 8 to 15 of the mode, so 0x600 is row 6, the battle. Rows 2 and 3 share the
// field's start function. A null row has no entry point, and null must stay in place to keep later
// rows at their numbers.
const ModeEntryFn PC_MODE_ENTRY_POINTS[MODE_TABLE_ROWS] = {
    nullptr,              nullptr,          pcStartField,       pcStartField,       pcStartDeckEditor,
    pcStartPlayerName,    pcStartBattle,    pcStartCardGame,    nullptr,            nullptr,
    pcStartGym,           pcStartPartnerName, pcStartMemCard,   pcStartVaskLab,     pcStartTitle,
    pcStartItemShop,      pcStartFieldMenu, nullptr,            pcStartCardAlbum,   pcStartCardShop,
    pcStartBattleReport,  nullptr,          pcStartCountrySelect,
};

Task* pcModeEntryPoint(int32_t mode) {
    // The mask keeps the number within 0 to 255, so even a negative mode cannot index before the
    // table. The low byte plays no part: 0xC01 starts the memory card just as 0xC00 does. A mode
    // without an entry ends the process.
    int number = (mode >> 8) & 0xFF;
    if (number < MODE_TABLE_ROWS && PC_MODE_ENTRY_POINTS[number]) return PC_MODE_ENTRY_POINTS[number]();
    fprintf(stderr, "boot: mode 0x%X has no entry point in this host build; the modes compiled in so far are:\n",
            (unsigned)mode);
    pcListModesCompiledIn(stderr);
    exit(1);
}

// Prints one line per entry point, with all the modes that share it. A row is passed over when it
// is null or when an earlier row holds the same function, so row 3 gets no line of its own: the
// line of row 2 already reads 0x200, 0x300.
void pcListModesCompiledIn(FILE* out) {
    for (int row = 0; row < MODE_TABLE_ROWS; row++) {
        const ModeEntryFn entry = PC_MODE_ENTRY_POINTS[row];
        bool named = !entry;
        for (int earlier = 0; earlier < row && !named; earlier++) named = PC_MODE_ENTRY_POINTS[earlier] == entry;
        if (named) continue;
        fprintf(out, "      0x%X", (unsigned)row << 8);
        for (int later = row + 1; later < MODE_TABLE_ROWS; later++)
            if (PC_MODE_ENTRY_POINTS[later] == entry) fprintf(out, ", 0x%X", (unsigned)later << 8);
        fprintf(out, " %s\n", pcModeName(row << 8));
    }
}

// Ignores the low byte for the fixed names, so 0x601 is named like 0x600. The mod check gets the
// full value and comes last, so a fixed name wins.
const char* pcModeName(int32_t mode) {
    switch (mode & ~0xFF) {
        case 0x200: return "FIELDSTG (the field)";
        case 0x400: return "STCRDDEK (deck editor)";
        case 0x500: return "STPLNMET (player name entry)";
        case 0x600: return "FIGHTSTG (battle)";
        case 0x700: return "CARDGAME (card game)";
        case 0xA00: return "STGTRAIN (gym)";
        case 0xB00: return "STVKNAME (partner name entry)";
        case 0xC00: return "STGMCARD (memory card: load/save)";
        case 0xD00: return "STGVKLAB (Vaskrel Lab)";
        case 0xE00: return "STQZTITL (title screen / opening movies)";
        case 0xF00: return "STITSHOP (item shop)";
        case 0x1000: return "STSTATUS (field menu screens)";
        case 0x1200: return "STCRDABM (card album)";
        case 0x1300: return "STCRDSHP (card shop)";
        case 0x1400: return "STFGTREP (battle report)";
        case 0x1600: return "country select";
    }
    return msIsModMode(mode) ? "FIELDSTG (a stage of a mod)" : "unknown";
}

// The scopes are registered before the task exists, so they are bound by the time its first update
// enters one. Repeated calls are fine because the registration does its work once.
Task* createModeTask() {
    pcRegisterStateScopes();
    Task* task = createTask(pcUpdateModeTask, sizeof(Task), sizeof(Task*));
    pcBootPadRootTask(task);
    return task;
}

// A state other than the three named ones is the set-up, and nextState moves the task on so that
// the mode is not started again at the next update.
void pcUpdateModeTask(Task* task, Task** children) {
    switch (task->state) {
        case TASK_RUNNING:
            if (GAME.funcs.isModeChangePending()) task->setState(task, TASK_DESTROY);
            return;
        case TASK_LEAVING:
        case TASK_DESTROY:
            return;
        default: {
            int32_t mode = GAME.funcs.getMode();
            printf("boot: mode 0x%X (%s)\n", (unsigned)mode, pcModeName(mode));
            // Flushed at once so that the line is out before the mode starts, even if starting it
            // ends the program.
            fflush(stdout);
            // Must precede the entry point, so that the switch of scopes is over before the mode's
            // start code touches its data.
            stateScopeModeEntered(mode);
            children[0] = pcModeEntryPoint(mode);
            task->nextState(task);
        }
    }
}
