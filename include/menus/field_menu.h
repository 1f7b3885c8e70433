// The field menu (mode 0x1000): its frame (scene, menu root with backdrop
// and screen dispatch), the pattern its partner-page screens share, and its
// item, equipment and area rules.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/task.h"
#include "engine/text_window.h"
#include "pc/partner_registry.h"
#include "shared/menu_kit.h"
#include "stand_ins/field_stand_in.h"

enum {
    FMENU_TEXT_BASE = 176,
    FMENU_SHEET_FILE = 1028,
    FMENU_IMAGE_FILE = 1029,
    FMENU_SYSTEM_SHEET_FILE = 646,
    FMENU_MAP_IMAGES_FIRST = 1946,   // game half 0
    FMENU_MAP_SHEETS_FIRST = 1945,
    FMENU_MAP_IMAGES_SECOND = 1948,  // game half 1 or -1
    FMENU_MAP_SHEETS_SECOND = 1947,
    FMENU_TEXT_FILES = 7,
    FMENU_SCREEN_ROWS = 2,
    FMENU_SCREEN_COLUMNS = 7,
    FMENU_LAYOUT_ROWS = 16,
    FMENU_BG_WRAP = 95,
    FMENU_PAGE_STEP = 46,  // pixels between partner pages
    STATUS_LIST_IDS = 404,
    STATUS_AREAS = 46,
    STATUS_MAP_MODES = 240,
    STATUS_NO_AREA = 127,
    STATUS_TOWN_LISTS = 2,
    STATUS_TOWN_COLUMNS = 5,
};

// The menu sounds of the field menu.
enum : int32_t {
    FMENU_SOUND_MOVE = (int32_t)0x8004513E,
    FMENU_SOUND_CONFIRM = (int32_t)0x8004503C,
    FMENU_SOUND_CANCEL = (int32_t)0x800450BD,
    // The cursors that pick a partner page, and their confirm.
    FMENU_SOUND_PAGE_MOVE = 0x4001B,
    FMENU_SOUND_PAGE_CONFIRM = 0x4001C,
};

struct FieldMenuScreen {
    Task task;
    int32_t layer;
    int32_t bgScroll;
    int32_t bgTick;
    int32_t gameHalf;
    int32_t bgFile, bgFile2;
    int32_t bgArchive, bgArchive1, bgArchive2;
};
enum { FMENU_CHILD_STRIP, FMENU_CHILD_SCREEN, FMENU_CHILDREN };

struct WindowPos {
    int32_t string;
    int16_t x, y;
};

struct StatusFuncs {
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
    const int32_t* (*getList)(int32_t list, int32_t index);
    int32_t (*listItems)(int32_t list, int16_t* out);
    int32_t (*canEquip)(int32_t partner, int32_t slot, int32_t item);
    void (*equip)(int32_t partner, int32_t slot, int32_t item);
};

struct StatusData {
    const PartnerAnim* partnerAnims;
    const WindowPos* layout;
    int16_t items[STATUS_LIST_IDS];
    int32_t itemCount;
    int16_t items2[STATUS_LIST_IDS];
    int32_t item2Count;
    StatusFuncs funcs;
};
extern StatusData STSTATUS_data;

struct StatusAreaFuncs {
    int32_t (*getGameHalf)();
    int32_t (*getArea)();
    void (*getVisitedAreas)(int32_t* out);
};
extern StatusAreaFuncs STSTATUS_areaFuncs;

typedef Task* (*StatusScreenFn)(FieldMenuScreen* menu, int32_t extra);

extern const PartnerAnim STSTATUS_partnerAnims[8];
extern const WindowPos STSTATUS_layout[FMENU_LAYOUT_ROWS];
extern StatusScreenFn STSTATUS_screens[FMENU_SCREEN_ROWS][FMENU_SCREEN_COLUMNS];
extern const uint8_t STSTATUS_mapAreas[STATUS_MAP_MODES];
extern const uint8_t STSTATUS_equipKinds[4];
extern const int32_t STSTATUS_townList0[], STSTATUS_townList1[], STSTATUS_townList2[], STSTATUS_townList3[],
    STSTATUS_noTowns[];
extern const int32_t* const STSTATUS_townLists[STATUS_TOWN_LISTS][STATUS_TOWN_COLUMNS];
extern const MenuKitCopy STSTATUS_kit;
// The totals entries a partner page shows: level, HP of maximum, MP of maximum.
extern const int32_t STSTATUS_pageStats2[5];

// The frame.
Task* STSTATUS_start();
void STSTATUS_updateScene(Task* task, Task** children);
FieldMenuScreen* STSTATUS_createMenu();
void STSTATUS_updateMenu(Task* task, Task** children);
void STSTATUS_runScreens(FieldMenuScreen* menu, Task** children);
void STSTATUS_drawBackground(FieldMenuScreen* menu);
void STSTATUS_loadFiles();
int32_t STSTATUS_filesLoading();
// The screen for a choice: the table's entry, or the item screen for an
// empty entry or a choice outside the table.
StatusScreenFn STSTATUS_screenFor(int32_t extra, int32_t option);

// The rules. The list functions write to `out`, which holds STATUS_LIST_IDS
// ids; the kind filters stop at `cap`.
const int32_t* STSTATUS_getTowns(int32_t list, int32_t index);
int32_t STSTATUS_listItems(int32_t list, int16_t* out);
int32_t STSTATUS_listEquipItems(int16_t* out, int32_t cap);
int32_t STSTATUS_listItemsOfKind(int32_t kind, int16_t* out, int32_t cap);
int32_t STSTATUS_canEquip(int32_t partner, int32_t slot, int32_t item);
void STSTATUS_equip(int32_t partner, int32_t slot, int32_t item);
int32_t STSTATUS_getGameHalf();
int32_t STSTATUS_getArea();
void STSTATUS_getVisitedAreas(int32_t* out);

// The pattern of the partner-page screens: P0-P2 (`pageFades`), F0 and F1
// (`fades`) and F (`fade`) unfold and fold in the order every such screen
// shares; a screen's own states run in substate 10 and its end in 57.
struct PartnerPage {
    TextWindow* name;
    TextWindow* labels[5];
    TextWindow* values[5];
};

struct PagedScreen {
    Task task;
    FieldMenuScreen* menu;
    int32_t layer;
    int32_t depth;
    int32_t count;
    int32_t frames[3];
    int32_t frameTime;
    PanelAnim pageFades[3];
    PanelAnim fades[2];
    PanelAnim fade;
};

// What a screen adds to the pattern: its texts when the last page opens or
// the close begins, its own choice (substate 10) and its end (substate 57).
struct PagedScreenHooks {
    void (*showTexts)(PagedScreen* screen, int32_t show);
    void (*choose)(PagedScreen* screen);
    void (*end)(PagedScreen* screen);
    int32_t drawChoiceWindow;  // F is the choice window drawn at the right
};

enum { PATTERN_CHOOSE = 10, PATTERN_CLOSE = 50, PATTERN_END = 57 };

// The party members counted on a screen's first frame.
int32_t STSTATUS_countMembers();
// First frame of the plain pattern: counts the members, arms P0 to P(count
// - 1), F0, F1 and F opening (duration 10 each).
void STSTATUS_armPattern(PagedScreen* screen);
// Windows of the three pages (always three), as children from `first` on:
// each page a name, five labels and five values (11 slots).
// A screen whose texts are fitted to their columns passes its own maker.
typedef TextWindow* (*WindowMaker)(int16_t layer, int16_t style, int16_t x, int16_t y);
void STSTATUS_createPages(PagedScreen* screen, Task** children, PartnerPage* pages,
                          WindowMaker make = createTextWindow);
void STSTATUS_showPage(PagedScreen* screen, PartnerPage* pages, int32_t member, int32_t show);
// One step of the pattern's substates 0-6 and 50-57.
void STSTATUS_runPattern(PagedScreen* screen, PartnerPage* pages, const PagedScreenHooks* hooks);
// Portraits, page frames, the bottom bar (F1) and, when the hooks say so,
// the choice window (F).
void STSTATUS_drawPattern(PagedScreen* screen, const PagedScreenHooks* hooks);
// Steps the portraits and draws pages 0 to `count` - 1, portraits first.
void STSTATUS_drawPages(PagedScreen* screen);
// The same, with the open pages of the `squashed` mask (bit per page)
// scaled vertically only, by `level`.
void STSTATUS_drawSquashedPages(PagedScreen* screen, int32_t squashed, int32_t level);

// What every screen draws and reads with. The drawer is one shared drawer,
// bound to the layer at `depth`; a panel's level scales it: 0 draws nothing,
// 4096 draws at scale 1, any other level scales the named directions about
// the pivot.
struct SpriteDrawer;
SpriteDrawer* STSTATUS_drawer(int32_t layer, int32_t depth);
bool STSTATUS_scalePanel(int32_t level, int32_t px, int32_t py, bool horizontal, bool vertical);
// Entry 0 of a sheet file, or a sheet of no frames while it is missing.
const uint8_t* STSTATUS_sheet(int32_t file);
const uint8_t* STSTATUS_menuText();
// Pad port 0 by logical button: pressed this frame, pressed or auto-repeated,
// held down.
int32_t STSTATUS_pressed(int32_t logical);
int32_t STSTATUS_pressedOrRepeated(int32_t logical);
int32_t STSTATUS_held(int32_t logical);
// Null windows are skipped: a window the heap could not supply stays away.
void STSTATUS_setText(TextWindow* w, const void* table, int32_t entry);
void STSTATUS_setNumber(TextWindow* w, int32_t value);  // right-aligned
void STSTATUS_hide(TextWindow* w);

// Every given fade advances this frame; 1 once all are done.
int32_t STSTATUS_advance(std::initializer_list<PanelAnim*> fades);
// A screen's task with `slots` child slots, on layer 4096 at `depth`.
Task* STSTATUS_createScreen(TaskUpdate update, int32_t size, int32_t slots, FieldMenuScreen* menu, int32_t depth);
// An animation step: when `after` time units have passed since `time`,
// `frame` + 1, back to 0 after `last`.
void STSTATUS_stepTimed(int32_t* frame, int32_t* time, int32_t after, int32_t last);
// The title panel (F0): the engine sheet's frame 24, unfolding from the right.
void STSTATUS_drawTitlePanel(PagedScreen* screen);
// The bottom bar (F1) and, while `blink`, its message arrow.
void STSTATUS_drawMessageBar(PagedScreen* screen, int32_t blink, int32_t* blinkFrame, int32_t* blinkTime);
// The marker beside page `page` in palette row `row`, one depth nearer.
void STSTATUS_drawPageMarker(PagedScreen* screen, int32_t page, int32_t row);
