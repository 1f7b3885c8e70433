// The creature lab (mode 0x0D00): its root, data and tables, main menu,
// entry list, party exchange, vaskvolve slot and recipe screens with the
// entry and skill panels.
#pragma once

#include <cstdint>

#include "engine/party.h"
#include "engine/sprite.h"
#include "engine/task.h"
#include "pc/partner_registry.h"
#include "shared/menu_kit.h"
#include "shared/menu_sounds.h"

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

// Pad bits of controller 0.
enum : uint16_t {
    LAB_UP = 1u << 4,
    LAB_RIGHT = 1u << 5,
    LAB_DOWN = 1u << 6,
    LAB_LEFT = 1u << 7,
    LAB_L1 = 1u << 10,
    LAB_R1 = 1u << 11,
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

void STGVKLAB_updatePartyScreen(Task* task, Task** children);

// Vaskvolve slots: the hub between the option page, the entry list of the
// slotted forms, the entry panel and the skill panel.
struct LabSlotScreen {
    Task task;  // step: 10 slots path, 20 skills path, 1 after cancel
    Lab* lab;
    PanelAnim panels[6];
    int32_t layer;
    int32_t depth;
    int32_t choice;  // 0 slots, 1 skills
    int32_t picked;  // the entry list's row (a slot) last picked
    int32_t slots[3];
    int32_t entries[PARTNER_LIST_MAX + 1];
    int32_t entryCount;
};
enum {
    LAB_SLOT_TITLE,
    LAB_SLOT_LIST,
    LAB_SLOT_NAMES = LAB_SLOT_LIST + 13,
    LAB_SLOT_OPTIONS = LAB_SLOT_NAMES + 3,
    LAB_SLOT_MESSAGE = LAB_SLOT_OPTIONS + 2,
    LAB_SLOT_CURSOR,
    LAB_SLOT_ENTRY_LIST,
    LAB_SLOT_ENTRY_PANEL,
    LAB_SLOT_SKILLS,
    LAB_SLOT_CHILDREN,
};
Task* STGVKLAB_createSlotScreen(Lab* lab);
void STGVKLAB_updateSlotScreen(Task* task, Task** children);

// Entry panel: puts one of the partner's forms into a slot.
struct LabEntryPanel {
    Task task;  // step set: the panel closes and ends
    int32_t layer;
    int32_t depth;
    int32_t partner;
    int32_t slot;
    int32_t col, row, scroll;
    int32_t blinkTime, blink;
    int32_t slots[3];
    int32_t entries[PARTNER_LIST_MAX + 3];
    int32_t entryCount;
    PanelAnim fades[2];  // 0 the grid and details, 1 the battle-form choice
    int32_t option;
};
enum {
    LAB_PANEL_ENTRIES,
    LAB_PANEL_NAME = LAB_PANEL_ENTRIES + 10,
    LAB_PANEL_LEVEL_LABEL,
    LAB_PANEL_SKILLS,
    LAB_PANEL_VALUES = LAB_PANEL_SKILLS + 6,
    LAB_PANEL_HELP = LAB_PANEL_VALUES + 14,
    LAB_PANEL_OPTIONS,
    LAB_PANEL_OPTION_CURSOR = LAB_PANEL_OPTIONS + 4,
    LAB_PANEL_CURSOR,
    LAB_PANEL_SCROLL_BAR,
    LAB_PANEL_CHILDREN,
};
enum { LAB_GRID_CELLS = 10, LAB_GRID_ROWS = 5 };
Task* STGVKLAB_createEntryPanel(int32_t partner, int32_t slot);
void STGVKLAB_updateEntryPanel(Task* task, Task** children);

// Skill panel: marks at most three of a slotted form's skills.
struct LabSkillPanel {
    Task task;  // step: 10 unmark, 20 mark, 0 back to the list
    PanelAnim fade;
    PanelAnim confirm;
    int32_t layer;
    int32_t depth;
    int32_t member;
    int32_t slot;
    int32_t slots[4];
    PartnerEntry entry;  // the working copy, written back on leaving
    int32_t learned;     // skills marked
    int32_t choice;      // 0 yes, 1 no
    int32_t cursor;
    int32_t skillCount;
};
enum {
    LAB_SKILL_NAME,
    LAB_SKILL_LEARNED_LABEL,
    LAB_SKILL_LEARNED,
    LAB_SKILL_LEFT,
    LAB_SKILL_RIGHT = LAB_SKILL_LEFT + 6,
    LAB_SKILL_MESSAGE = LAB_SKILL_RIGHT + 6,
    LAB_SKILL_YES,
    LAB_SKILL_NO,
    LAB_SKILL_HELP,
    LAB_SKILL_MP_LABEL,
    LAB_SKILL_MP,
    LAB_SKILL_OPTION_CURSOR,
    LAB_SKILL_CURSOR,
    LAB_SKILL_CHILDREN,
};
enum { LAB_SKILL_MARKS = 3, LAB_SKILL_LEARNED_BIT = 0x2000, LAB_SKILL_MARKED_BIT = 0x4000, LAB_SKILL_LOCKED_BIT = 0x8000 };
Task* STGVKLAB_createSkillPanel(int32_t partner, int32_t slot);
void STGVKLAB_updateSkillPanel(Task* task, Task** children);

// Recipe screen: the partner's recipe table, row by row.
enum { LAB_RECIPE_ROWS = 4, LAB_RECIPE_ROW_LINES = 4, LAB_RECIPE_PLACES = 5 };
struct LabRecipeScreen {
    Task task;
    Lab* lab;
    int32_t layer;
    int32_t depth;
    int32_t owned[PARTNER_LIST_MAX];
    int32_t ownedCount;
    int32_t table;  // the partner index; no table for a partner past the eight
    int32_t row;
    int32_t rowCount;
    int32_t nextRow;
    int32_t slots;  // found lines of the row shown
    int32_t found[LAB_RECIPE_ROWS][LAB_RECIPE_ROW_LINES][LAB_RECIPE_PLACES];
    int32_t complete[LAB_RECIPE_ROWS];
    int32_t foundCount[LAB_RECIPE_ROWS];
    PanelAnim panels[5];
    int32_t arrowLeft, arrowRight;
    int32_t time, clutRow;
    int32_t col, slot;
    int32_t closing;  // the row turn under way ends the screen
};
enum {
    LAB_RECIPE_TITLE,
    LAB_RECIPE_ROW_NUMBER,
    LAB_RECIPE_ROW_LABEL,
    LAB_RECIPE_PREV,
    LAB_RECIPE_NEXT,
    LAB_RECIPE_NAME,
    LAB_RECIPE_DESC,
    LAB_RECIPE_CHILDREN,
};
Task* STGVKLAB_createRecipeScreen(Lab* lab);
void STGVKLAB_updateRecipeScreen(Task* task, Task** children);
// Finds every row's lines and completion (once, at opening).
void STGVKLAB_findRecipeLines(LabRecipeScreen* s);
int32_t STGVKLAB_hasRecipeId(LabRecipeScreen* s, int32_t row, int32_t index);
int32_t STGVKLAB_countRowIds(LabRecipeScreen* s, int32_t row);
void STGVKLAB_findRecipe(LabRecipeScreen* s, int32_t row, int32_t index, int32_t slot);
void STGVKLAB_resetRecipeCursor(LabRecipeScreen* s);
int32_t STGVKLAB_moveRecipeCursor(LabRecipeScreen* s, int32_t step);
// The recipe table of a partner; null past the eight the lab has.
const LabRecipe* labRecipeTable(int32_t partner);

// Shared pieces of the lab's screens.
const uint8_t* labSheet();
const uint8_t* labIconSheet();
const uint8_t* labSystemSheet();
uint16_t labPadPressed();
uint16_t labPadMoved();  // pressed or auto-repeated
uint16_t labPadHeld();
// A sprite drawer bound on layer 4096 at `depth`, with the lab sheet's
// (640, 256) or the system sheet's (320, 0) texture page.
SpriteDrawer* labDrawer(int32_t depth, int32_t system);
// Scales the bound drawer about a pivot while the panel moves; 0 when the
// panel is closed and draws nothing.
int32_t labPanelScale(const PanelAnim* panel, int32_t pivotX, int32_t pivotY);
int32_t labPanelScaleV(const PanelAnim* panel, int32_t pivotX, int32_t pivotY);
int32_t labPanelOpen(const PanelAnim* panel);
int32_t labPanelClosed(const PanelAnim* panel);
struct TextWindow;
// String `id` of lab text file `base`; a string outside its file leaves `w` as it was.
void labSetString(TextWindow* w, int32_t base, int32_t id);
// The stats block: labels, values and name of `partner` (-1: placeholders),
// windows created when missing, all moved down by `dy`.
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
void labShowWindow(Task* window, int32_t visible);
// A creature's name (or, with the info base, its description) through its
// creature row; hidden when no row has the id.
void labShowFormText(Task* window, int32_t base, int32_t id);
// The drawer of the form icons (texture page (320, 256), palettes at
// (640, 0)), and a form's icon frame, -1 for an id the form table lacks.
SpriteDrawer* labIconDrawer(int32_t depth);
int32_t labFormIcon(int32_t id);
// The form details that the entry list and the entry panel share: `block`
// holds the name, the level label, six skills and fourteen values, in that
// order.
enum { LAB_DETAIL_NAME, LAB_DETAIL_LEVEL_LABEL, LAB_DETAIL_SKILLS, LAB_DETAIL_VALUES = LAB_DETAIL_SKILLS + 6 };
void labCreateDetails(Task** block, int32_t levelLabelX, int32_t depth);
void labFillDetails(Task** block, int32_t partner, int32_t id);
void labHideDetails(Task** block);
// The details' frame on the system sheet and the selected entry's technique
// icons, scaled with `panel` about the pivot.
void labDrawDetailIcons(const PanelAnim* panel, int32_t depth, int32_t partner, int32_t id, int32_t pivotX,
                        int32_t pivotY);
// The partner's battle form, 0 for none or a partner outside the table.
int32_t labBattleForm(int32_t partner);
void labSetBattleForm(int32_t partner, int32_t id);
void labSetCursor(Task* cursor, int32_t x, int32_t y, int32_t visible);
