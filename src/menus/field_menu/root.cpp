// The field menu's frame: the scene root, the menu root that loads the
// menu's files, scrolls the backdrop and runs one screen at a time, and the
// dispatch from the strip's choice to a screen.
#include "menus/field_menu.h"
#include "menus/field_menu_items.h"
#include "menus/field_menu_party.h"

#include "engine/file.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/pad.h"
#include "engine/sprite.h"
#include "pc/state_scope.h"
#include "pc/tim_loader.h"
#include "pc/partner_art.h"

namespace {

// Loads the menu's images and texts, then alternates between one open screen and the strip that
// picks the next. STSTATUS_createMenu requests the map files, and STSTATUS_updateMenu waits for
// these and the texts before it uploads images and enters the running state. From there
// STSTATUS_runScreens opens the screen named by FIELD_MENU_CHOICE, waits for its child slot to
// empty and puts up the strip; when the strip's slot empties in turn, the cycle restarts with the
// choice as it then stands. The backdrop is drawn in both of those states, so it keeps scrolling.
enum { BG_FRAME = 29, BG_DEPTH = 7 };

// Each number is the start of a run with one file per language: with LANGUAGE 1, entry 106 means
// file 107. Requesting and polling both walk this table, so a file added here is also waited for.
const int32_t TEXT_FILES[FMENU_TEXT_FILES] = {FMENU_TEXT_BASE, 106, 99, 78, 71, 162, 155};

// What a sheet missing from the disc draws: a sheet of no frames.
const uint8_t NO_FRAMES[8] = {};

Task* createRoot() { return &STSTATUS_createMenu()->task; }

// File in the upper 16 bits, entry in the lower: file 2, entry 1 gives 131073. The entry must stay
// below 65536 or it would spill into the file number.
int32_t archiveKey(int32_t file, int32_t entry) { return file * 65536 + entry; }

void loadArchive(TimLoader* loader, int32_t key) {
    if (const uint8_t* archive = FILE_CACHE.getEntry((uint32_t)key)) loader->loadArchive(archive);
}

}  // namespace

const MenuKitCopy STSTATUS_kit = {81920, createRoot, 3, MENU_LAYER, 0, 0};

MENU_KIT_SCENE(STSTATUS_updateScene, STSTATUS_start, STSTATUS_kit)

PC_SCOPE_DATA(ststatus) StatusScreenFn STSTATUS_screens[FMENU_SCREEN_ROWS][FMENU_SCREEN_COLUMNS] = {
    {STSTATUS_createItemScreen, STSTATUS_createSortScreen, STSTATUS_createMapScreen, STSTATUS_createTechScreen,
     STSTATUS_createStatusScreen, STSTATUS_createDemoScreen, nullptr},
    {STSTATUS_createItemScreen, STSTATUS_createSortScreen, STSTATUS_createMapScreen, STSTATUS_createTechScreen,
     STSTATUS_createStatusScreen, STSTATUS_createCardScreen, STSTATUS_createDemoScreen},
};

StatusScreenFn STSTATUS_screenFor(int32_t extra, int32_t option) {
    // The choice is data a harness may set: outside the table it opens the
    // item screen, as an empty entry does.
    if (extra < 0 || extra >= FMENU_SCREEN_ROWS || option < 0 || option >= FMENU_SCREEN_COLUMNS)
        return STSTATUS_createItemScreen;
    // Row 0 has an empty last entry, so extra 0 with option 6 falls back to the item screen, while
    // extra 1 with option 6 opens the demo screen.
    StatusScreenFn fn = STSTATUS_screens[extra][option];
    return fn ? fn : STSTATUS_createItemScreen;
}

void STSTATUS_loadFiles() {
    static TimLoader loader;  // stays bound after the load
    initTimLoader(&loader);
    // Must match the texture position the drawing code sets before it uses the menu sheet.
    loader.setImagePos(640, 256);
    loadArchive(&loader, archiveKey(FMENU_IMAGE_FILE, 0));
    pcPartnerArtsUpload();
    for (int32_t base : TEXT_FILES) FILE_CACHE.request(base + LANGUAGE);
}

int32_t STSTATUS_filesLoading() {
    for (int32_t base : TEXT_FILES)
        if (FILE_CACHE.isLoading(base + LANGUAGE)) return 1;
    return 0;
}

FieldMenuScreen* STSTATUS_createMenu() {
    FieldMenuScreen* menu =
        (FieldMenuScreen*)createTask(STSTATUS_updateMenu, sizeof(FieldMenuScreen), FMENU_CHILDREN * sizeof(Task*));
    if (!menu) return nullptr;
    menu->layer = MENU_LAYER;
    menu->gameHalf = STSTATUS_areaFuncs.getGameHalf();
    // The half can also be -1, for a mode past both ranges; that counts as second here.
    const bool second = menu->gameHalf != 0;
    menu->bgFile = second ? FMENU_MAP_IMAGES_SECOND : FMENU_MAP_IMAGES_FIRST;
    menu->bgFile2 = second ? FMENU_MAP_SHEETS_SECOND : FMENU_MAP_SHEETS_FIRST;
    menu->bgArchive = archiveKey(menu->bgFile, 0);
    menu->bgArchive1 = archiveKey(menu->bgFile, 1);
    menu->bgArchive2 = archiveKey(menu->bgFile, 2);
    FILE_CACHE.request(menu->bgFile);
    FILE_CACHE.request(menu->bgFile2);
    return menu;
}

void STSTATUS_drawBackground(FieldMenuScreen* menu) {
    static SpriteDrawer drawer;
    SpriteDrawer* bound = SPRITE_DRAWER;
    initSpriteDrawer(&drawer);
    drawer.setLayerId(menu->layer, BG_DEPTH);
    drawer.setTexture(640, 256);
    if (menu->bgTick) {
        // Runs on every other call, so the backdrop moves one step per two draws. FMENU_BG_WRAP
        // itself is still drawn before the scroll returns to 0, and using it for both x and y
        // makes the motion diagonal.
        if (++menu->bgScroll > FMENU_BG_WRAP) menu->bgScroll = 0;
        menu->bgTick = 0;
    } else {
        menu->bgTick = 1;
    }
    const uint8_t* sheet = FILE_CACHE.getEntry((uint32_t)archiveKey(FMENU_SHEET_FILE, 0));
    drawer.draw(sheet ? sheet : NO_FRAMES, BG_FRAME, menu->bgScroll, menu->bgScroll);
    if (bound && bound != &drawer) bound->bind(bound);
}

void STSTATUS_runScreens(FieldMenuScreen* menu, Task** children) {
    Task* t = &menu->task;
    // Substate 1 means a screen has been opened; any other value opens one now. The return to
    // TASK_RUNNING therefore needs a substate other than 1.
    if (t->substate != 1) {
        StatusScreenFn open = STSTATUS_screenFor(FIELD_MENU_CHOICE.extra, FIELD_MENU_CHOICE.option);
        children[FMENU_CHILD_SCREEN] = open(menu, FIELD_MENU_CHOICE.extra);
        t->nextSubstate(t);
        return;
    }
    // The slot stays filled while the screen lives. If the screen could not be created it is empty
    // already, and the strip comes up on the next call.
    if (children[FMENU_CHILD_SCREEN]) return;
    children[FMENU_CHILD_STRIP] = createFieldMenu(menu->layer, FIELD_MENU_CHOICE.option);
    t->setState(t, TASK_LEAVING);
}

void STSTATUS_updateMenu(Task* task, Task** children) {
    FieldMenuScreen* menu = (FieldMenuScreen*)task;
    switch (task->state) {
        case TASK_FIRST:
            if (task->substate == 0) {
                STSTATUS_data.funcs.loadFiles();
                task->nextSubstate(task);
                return;
            }
            if (STSTATUS_data.funcs.filesLoading() || FILE_CACHE.isLoading(menu->bgFile) ||
                FILE_CACHE.isLoading(menu->bgFile2))
                return;
            {
                static TimLoader loader;  // stays bound after the load
                initTimLoader(&loader);
                loader.setImagePos(896, 256);
                loadArchive(&loader, menu->bgArchive1);
                loader.setImagePos(768, 256);
                loadArchive(&loader, menu->bgArchive2);
                loader.setImagePos(640, 0);
                // Set after the first two loads, so that this palette position applies to the last
                // archive only.
                loader.setClutPos(320, 256);
                loadArchive(&loader, menu->bgArchive);
            }
            task->nextState(task);
            return;
        case TASK_RUNNING:
            STSTATUS_runScreens(menu, children);
            STSTATUS_drawBackground(menu);
            return;
        // The state is assigned directly below, which leaves the substate as it is;
        // STSTATUS_runScreens opens a new screen because of that value.
        case TASK_LEAVING:
            STSTATUS_drawBackground(menu);
            // The strip ended on a confirmed pick: the next screen opens.
            if (!children[FMENU_CHILD_STRIP]) task->state = TASK_RUNNING;
            return;
        default:
            return;
    }
}
