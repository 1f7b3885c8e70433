// The creature lab (mode 0x0D00): its root, data and tables, main menu,
// entry list and party exchange screen.
#pragma once

#include <cstdint>

#include "engine/sprite.h"
#include "engine/task.h"
#include "pc/partner_registry.h"
#include "shared/menu_kit.h"

enum {
    LAB_SHEET_FILE = 709,
    LAB_ARCHIVE_FILE = 710,
    LAB_SYSTEM_SHEET_FILE = 646,
    LAB_TEXT_BASE = 57,        // VKLABO
    LAB_NAME_TEXT_BASE = 78,   // VSKNAM
    LAB_INFO_TEXT_BASE = 71,   // VSKINF
    LAB_SKILL_TEXT_BASE = 162, // SKLNAM
    LAB_SKILL_INFO_TEXT_BASE = 155,
    LAB_ENTRY_ROWS = 52,
    LAB_RECIPE_TABLES = 8,
    LAB_RECIPE_LINES = 16,
    LAB_LAYOUT_ROWS = 11,
    LAB_PARTY_PLACES = 3,
    LAB_CLOSE_FRAMES = 30,
    LAB_BACKDROP_FRAME = 55,
    LAB_BACKDROP_WRAP = 95,
};

// Menu sounds.
enum : int32_t {
    LAB_SOUND_MOVE = 0x4001B,
    LAB_SOUND_CONFIRM = 0x4001C,
    LAB_SOUND_CANCEL = (int32_t)0x800450BD,
    LAB_SOUND_ANSWER = (int32_t)0x8004503C,
    LAB_SOUND_CURSOR = (int32_t)0x8004513E,
};

// Pad bits of controller 0.
enum : uint16_t {
    LAB_UP = 1u << 4,
    LAB_RIGHT = 1u << 5,
    LAB_DOWN = 1u << 6,
    LAB_LEFT = 1u << 7,
    LAB_ENTRIES = 1u << 12,
    LAB_CONFIRM = 1u << 13,
    LAB_CANCEL = 1u << 14,
};

struct Lab {
    Task task;
    int32_t layer;
    int32_t bgScroll;  // 0-95
    int32_t bgTick;
    int32_t partySize;
    int32_t partyCount;
    int32_t member;  // the party place chosen in the main menu
    int32_t (*openMenu)(Lab* lab);
    int32_t (*closeMenu)(Lab* lab);
    int32_t (*menuOpen)(Lab* lab);
    void (*packParty)(Lab* lab);
    void (*fadeOut)(Lab* lab);
};
enum { LAB_CHILD_MENU, LAB_CHILD_SCREEN, LAB_CHILD_FADE, LAB_CHILDREN };

struct LabWindowPos {
    int32_t string;  // lab text entry, -1 none
    int32_t x, y;
};

struct LabEntry {
    int16_t id;
    int16_t sprite;  // frame of the form icon sheet
    int16_t b;
};

struct LabRecipe {
    int16_t needed;
    int16_t ids[5];
};

struct LabFuncs {
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
    int32_t (*getSprite)(int32_t id);
    int32_t (*getB)(int32_t id);
};

struct LabData {
    // The engine's portrait animations; the lab draws through the art hooks.
    const PartnerAnim* (*anim)(int32_t partner);
    const LabWindowPos* layout;
    const LabRecipe* recipes[LAB_RECIPE_TABLES];
    LabFuncs funcs;
};

typedef Task* (*LabScreenCreate)(Lab* lab);

extern LabData STGVKLAB_data;
extern const MenuKitCopy STGVKLAB_kit;
extern LabEntry STGVKLAB_entries[LAB_ENTRY_ROWS + 1];
extern int16_t STGVKLAB_tableItems[LAB_RECIPE_TABLES];
extern LabWindowPos STGVKLAB_layout[LAB_LAYOUT_ROWS];
extern int32_t STGVKLAB_menuStats[5];
extern int32_t STGVKLAB_pageStats[5];
extern LabRecipe STGVKLAB_recipes[LAB_RECIPE_TABLES][LAB_RECIPE_LINES];
extern LabScreenCreate STGVKLAB_screens[3];

// Root and data.
Task* STGVKLAB_createScene();
void STGVKLAB_updateScene(Task* task, Task** children);
Task* STGVKLAB_createLab();
void STGVKLAB_updateLab(Task* task, Task** children);
void STGVKLAB_packParty(Lab* lab);
int32_t STGVKLAB_openLabMenu(Lab* lab);
int32_t STGVKLAB_closeLabMenu(Lab* lab);
int32_t STGVKLAB_labMenuRunning(Lab* lab);
void STGVKLAB_fadeOutLab(Lab* lab);
void STGVKLAB_loadFiles();
int32_t STGVKLAB_filesLoading();
int32_t STGVKLAB_getItemSprite(int32_t id);
int32_t STGVKLAB_getItemB(int32_t id);

// Main menu.
struct LabMenu {
    Task task;
    Lab* lab;
    int32_t picked;
    int32_t layer;
    int32_t depth;
    int32_t choice;  // 0 party, 1 slots, 2 recipes
    PanelAnim panels[9];
    int32_t animTime;
    int32_t blinkTime;
    int32_t frames[5];  // 0-2 party portraits, 3 the large portrait, 4 the arrow's blink
    int32_t memberCount;
    void (*open)(LabMenu* menu);
    void (*close)(LabMenu* menu);
};
enum {
    LAB_MENU_TITLE,
    LAB_MENU_OPTIONS,
    LAB_MENU_LABEL = LAB_MENU_OPTIONS + 3,
    LAB_MENU_STAT_LABELS,
    LAB_MENU_STAT_VALUES = LAB_MENU_STAT_LABELS + 5,
    LAB_MENU_NAME = LAB_MENU_STAT_VALUES + 5,
    LAB_MENU_HINT,
    LAB_MENU_CURSOR,
    LAB_MENU_PANEL,
    LAB_MENU_CHILDREN,
};
Task* STGVKLAB_createMenu(Lab* lab);
void STGVKLAB_updateMenu(Task* task, Task** children);
void STGVKLAB_openMenu(LabMenu* menu);
void STGVKLAB_closeMenu(LabMenu* menu);

// Entry list.
enum { LAB_LIST_IDS = 262, LAB_LIST_ROWS = 3 };
struct LabEntryList {
    Task task;
    int32_t allEntries;
    int32_t partner;
    int32_t layer;
    int32_t depth;
    PanelAnim titlePanel, listPanel, fade;
    int32_t ids[LAB_LIST_IDS];
    int32_t scroll;
    int32_t count;
    int32_t cursor;
    int32_t blinkTime;
    int32_t blink;
    int32_t closable;
    void (*close)(LabEntryList* list);
};
enum {
    LAB_LIST_TITLE,
    LAB_LIST_OPTIONS,
    LAB_LIST_NAME = LAB_LIST_OPTIONS + 3,
    LAB_LIST_LEVEL_LABEL,
    LAB_LIST_SKILLS,
    LAB_LIST_VALUES = LAB_LIST_SKILLS + 6,
    LAB_LIST_CURSOR = LAB_LIST_VALUES + 14,
    LAB_LIST_SCROLL_BAR,
    LAB_LIST_CHILDREN,
};
enum { LAB_LIST_CLOSING = 3, LAB_LIST_HELD = 4, LAB_LIST_RESUME = 5 };
Task* STGVKLAB_createEntryList(int32_t partner, int32_t allEntries, int32_t closable);
void STGVKLAB_updateEntryList(Task* task, Task** children);
void STGVKLAB_closeEntryList(LabEntryList* list);

// Party exchange.
struct LabPartyScreen {
    Task task;
    Lab* lab;
    int32_t layer;
    int32_t depth;
    int32_t pageRow;
    int32_t pick;
    PanelAnim panels[5];
    int32_t animTime;
    int32_t blinkTime;
    int32_t frames[3];
    int32_t frame;
    int32_t clut;
    int32_t clut2;
    int32_t* partners;  // in pcLabPartnerBuffer()
    int32_t count;
};
enum {
    LAB_PARTY_TITLE,
    LAB_PARTY_LABELS,
    LAB_PARTY_VALUES = LAB_PARTY_LABELS + 5,
    LAB_PARTY_NAME = LAB_PARTY_VALUES + 5,
    LAB_PARTY_HINT,
    LAB_PARTY_PANEL,
    LAB_PARTY_CHILDREN,
};
Task* STGVKLAB_createPartyScreen(Lab* lab);

// The slot and recipe services (stood in until they are built).
Task* STGVKLAB_createSlotScreen(Lab* lab);
Task* STGVKLAB_createRecipeScreen(Lab* lab);
void STGVKLAB_updatePartyScreen(Task* task, Task** children);

// Shared pieces of the lab's screens.
const uint8_t* labSheet();
const uint8_t* labIconSheet();
const uint8_t* labSystemSheet();
const uint8_t* labText(int32_t base);
uint16_t labPadPressed();
uint16_t labPadMoved();  // pressed or auto-repeated
// A sprite drawer bound on layer 4096 at `depth`, with the lab sheet's
// (640, 256) or the system sheet's (320, 0) texture page.
SpriteDrawer* labDrawer(int32_t depth, int32_t system);
// Scales the bound drawer about a pivot while the panel moves; 0 when the
// panel is closed and draws nothing.
int32_t labPanelScale(const PanelAnim* panel, int32_t pivotX, int32_t pivotY);
int32_t labPanelOpen(const PanelAnim* panel);
int32_t labPanelClosed(const PanelAnim* panel);
// The stats block: labels, values and name of `partner` (-1: placeholders),
// windows created when missing, all moved down by `dy`.
struct TextWindow;
void labFillStats(Task** labels, Task** values, Task** name, Task** hint, int32_t partner, const int32_t* stats,
                  int32_t dy);
void labHideWindow(Task* window);
// One animation step of a shown portrait (`partner` -1: none) and of the
// party's portraits.
void labStepPortraits(const Lab* lab, int32_t partner, int32_t* step, int32_t* placeSteps);
// A sheet frame of a panel (lab sheet, or with `system` the system sheet),
// scaled about the pivot while the panel moves, nothing while it is closed.
void labDrawPanelFrame(const PanelAnim* panel, int32_t depth, int32_t system, int32_t frame, int32_t x, int32_t y,
                       int32_t pivotX, int32_t pivotY, int32_t clutRow);
// The large portrait in its frame at the top left, `dy` lower.
void labDrawLargePortrait(const PanelAnim* panel, int32_t depth, int32_t partner, int32_t step, int32_t dy);
// The party's portraits in a row at `y`, scaled with `panel` while it moves.
void labDrawPartyPortraits(const Lab* lab, const PanelAnim* panel, const int32_t* placeSteps, int32_t depth, int32_t y,
                           int32_t pivotY);
TextWindow* labWindow(Task** slot, int32_t style, int32_t x, int32_t y);
