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
#include "shared/menu_sounds.h"
#include "engine/field_menu.h"

enum {
    FMENU_MODE = 0x1000,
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
// The slots `equip` would hold after equipping `item` in `slot`, the bag
// untouched.
void STSTATUS_placeEquip(int16_t* equip, int32_t slot, int32_t item);
// An item's equipment kind; 0 for an item that is not equipment.
int32_t STSTATUS_itemKind(int32_t item);
int32_t STSTATUS_getGameHalf();
int32_t STSTATUS_getArea();
void STSTATUS_getVisitedAreas(int32_t* out);

// The pattern of the partner-page screens: P0-P2 (`pageFades`), F0 and F1
// (`fades`) and F (`fade`) unfold and fold in the order every such screen
// shares; a screen's own states run in substate 10 and its end in 57.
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
    // F0 is a title panel unfolding and folding with the first page (F is
    // then not used); showTitle shows or hides its text with that page.
    int32_t titlePanel;
    void (*showTitle)(PagedScreen* screen, int32_t show);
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

// More pieces the screens share: a logical button's bit in a pad word of
// port 0, and a box's scale on a drawer of the screen's own at a panel level
// (false at level 0: nothing is drawn; unscaled when fully open; else by the
// level about the pivot, horizontally only unless `both`).
struct SpriteDrawer;
int32_t STSTATUS_button(uint16_t word, int32_t logical);
// Port 0's buttons pressed this frame, and those pressed or repeating.
uint16_t STSTATUS_padPressed();
uint16_t STSTATUS_padMoved();
bool STSTATUS_scaleBox(SpriteDrawer* drawer, int32_t level, int32_t px, int32_t py, bool both);

enum {
    FMENU_UP = 4,
    FMENU_RIGHT = 5,
    FMENU_DOWN = 6,
    FMENU_LEFT = 7,
    FMENU_PAGE_BACK = 10,
    FMENU_PAGE_FORWARD = 11,
    FMENU_CONFIRM = 13,
    FMENU_CANCEL = 14,
};

// The card screen and the vaskvolve-scene setting screen: the plain pattern
// with a two-way choice at the right.
struct PartyScreen {
    PagedScreen screen;
    int32_t choice;  // 0 the upper option, 1 the lower
    PartnerPage pages[3];
};
enum {
    PARTY_HELP = 33,
    PARTY_HINT,
    PARTY_CHOICE_TITLE,
    PARTY_OPTIONS,
    PARTY_CURSOR = PARTY_OPTIONS + 2,
    PARTY_FADER,
    PARTY_DEMO_SLOTS = PARTY_FADER,
    PARTY_CARD_SLOTS,
};
enum { CARD_PICK_ALBUM = 1, CARD_PICK_DECKS = 2, CARD_FADE = 100, CARD_ALBUM_MODE = 0x1200, CARD_DECKS_MODE = 0x0400 };
Task* STSTATUS_createCardScreen(FieldMenuScreen* menu, int32_t extra);
// The card screen's step: its fade to black (substates 100-102), else the
// pattern with its choice.
void STSTATUS_runCardScreen(PartyScreen* screen);
Task* STSTATUS_createDemoScreen(FieldMenuScreen* menu, int32_t extra);

// The status screen: a member choice over the partner pages, then the chosen
// member's status with a two-way choice that opens the vaskvolve panel (0)
// or the equipment panel (1) as its `panel` child.
struct StatsScreen {
    PagedScreen screen;
    int32_t option;
    int32_t cursorShown;  // the member highlight
    int32_t member;
    int32_t cursorFrame;
    int32_t cursorTime;
    int32_t picked;  // the member choice was confirmed: the status follows the fold
    // 0 the chosen page, 1 the choice box, 2 the values box, 3 the form
    // slots box, 4 the equipment box, 5 the experience line.
    PanelAnim panelFades[6];
    void (*previewStats)(StatsScreen* screen, int32_t slot, int32_t item);
    PartnerPage pages[3];
};
enum {
    STATS_TITLE = 0,
    STATS_PAGES = 1,
    STATS_HELP = 34,
    STATS_HELP2,
    STATS_OPTIONS,
    STATS_CURSOR = STATS_OPTIONS + 2,
    STATS_EXP,
    STATS_EXP_LABEL,
    STATS_SLOT_TITLE,
    STATS_SLOTS,
    STATS_EQUIP_TITLE = STATS_SLOTS + 3,
    STATS_EQUIP,
    STATS_VALUES = STATS_EQUIP + 6,
    STATS_TP = STATS_VALUES + 13,
    STATS_TP_LABEL,
    STATS_PANEL,
    STATS_CHILDREN,
    STATS_MEMBER_CHOICE = 11,
    STATS_CHOICE = 15,
    STATS_OPEN_PANEL = 20,
    STATS_WAIT_PANEL = 21,
    FORM_ID_FIRST = 3,  // creature ids below are empty form slots
    FMENU_VALUE_CAP = 999,
};
extern const int32_t STSTATUS_pageStats4[5];
extern const int32_t STSTATUS_equipStats[13];
extern const int32_t STSTATUS_equipStrings[6];
Task* STSTATUS_createStatusScreen(FieldMenuScreen* menu, int32_t extra);
// The values box for a candidate: `item` in `slot` (-1 or 0: the slot
// emptied); slot -1 shows the plain values. The partner's slots are put back
// before it returns.
void STSTATUS_previewStats(StatsScreen* screen, int32_t slot, int32_t item);
// One step of the member highlight's colour cycle.
void STSTATUS_stepStatusCursor(StatsScreen* screen);
// The values box of the chosen member: plain values (show 1) or hidden.
void STSTATUS_showPartnerStats(StatsScreen* screen, int32_t show);
// An item's name from the item text file.
const uint8_t* STSTATUS_itemText();
const uint8_t* STSTATUS_creatureText();

// The equipment panel, the status screen's child for option 1.
struct EquipPanel {
    Task task;
    StatsScreen* screen;
    int32_t layer;
    int32_t depth;
    int32_t partner;
    int32_t slot;
    int32_t cursor;
    int32_t count;
    int32_t scroll;
    int32_t arrowShown;
    int32_t arrowTime;
    int16_t items[STATUS_LIST_IDS];
    int16_t owned[STATUS_LIST_IDS];
    int32_t showSlot;
    PanelAnim panels[4];  // title, slots, list with help bar, slot item
};
enum {
    EQUIP_TITLE = 0,
    EQUIP_SLOTS,
    EQUIP_CURSOR = EQUIP_SLOTS + 6,
    EQUIP_LIST_TITLE,
    EQUIP_LIST_CURSOR,
    EQUIP_ROWS,  // 8 rows of name, times, count
    EQUIP_HELP = EQUIP_ROWS + 24,
    EQUIP_KIND,
    EQUIP_SLOT_TITLE,
    EQUIP_SLOT_ITEM,
    EQUIP_SCROLL_BAR,
    EQUIP_CHILDREN = 40,
    EQUIP_LIST_ROWS = 8,
};
extern const int32_t STSTATUS_slotStrings[6];
extern const int32_t STSTATUS_kindStrings[8];
extern const int32_t STSTATUS_slotLists[6];
EquipPanel* STSTATUS_createEquipPanel(StatsScreen* screen);

// The vaskvolve panel, the status screen's child for option 0: the base
// form and the form slots with a form block (stats and techniques of the
// form under the cursor), the battle form question and the two technique
// pages.
struct VaskvolvePanel {
    Task task;
    StatsScreen* screen;
    int32_t layer;
    int32_t depth;
    int32_t slot;
    int32_t option;
    int32_t tech;       // the technique row under the list cursor, -1 for none
    int32_t techCount;
    int32_t fromEntry;  // 1 on a form slot, 0 on the partner's name
    int32_t member;
    int16_t slots[4];
    int32_t slotCount;
    int32_t listShown;
    MenuLerp scroll;  // the form block's offset: 0, or -34 under a page
    int32_t blink;
    int32_t blinkFrame;
    int32_t time;
    PanelAnim fades[5];  // title, slots, question, form block, help
};
enum {
    VASK_SLOTS = 0,
    VASK_SLOT_CURSOR = 3,
    VASK_PARTNER_NAME,
    VASK_CHOICE_TITLE,
    VASK_OPTIONS,
    VASK_OPTION_CURSOR = VASK_OPTIONS + 2,
    VASK_LIST_CURSOR,
    VASK_ENTRY_NAME,
    VASK_SKILL_LEVEL,
    VASK_SKILL_LABEL,
    VASK_LIST,
    VASK_VALUES = VASK_LIST + 13,
    VASK_TITLE = VASK_VALUES + 6,
    VASK_HELP,
    VASK_MP_LABEL,
    VASK_MP,
    VASK_CHILDREN,
    VASK_PAGE_RISE = -34,
};
extern const int32_t STSTATUS_panelStats[13];
VaskvolvePanel* STSTATUS_createVaskvolvePanel(StatsScreen* screen);

// The area map of the current game half: visited spots, the towns the story
// has reached, the home marker and a free cursor that scrolls the map.
struct MapSpot {
    int16_t sprite, x, y;
};
struct MapPoint {
    int16_t x, y;
};
enum { MAP_SPOTS = 47, MAP_TOWNS = 23, MAP_DEPTH = 5, MAP_NO_HOME = -1 };
extern const MapSpot STSTATUS_spots[MAP_SPOTS];
extern const MapPoint STSTATUS_towns[MAP_TOWNS];
extern const int32_t STSTATUS_cursorFrames[4];

struct StatusMapScreen {
    Task task;
    FieldMenuScreen* menu;
    int32_t layer;
    int32_t depth;
    int32_t height;
    int32_t top;
    int32_t gameHalf;
    int32_t progress;  // the town-list column
    int32_t archive, archive1, archive2;
    int32_t textFile;
    int32_t scrollX, scrollY;
    int32_t homeX, homeY;  // MAP_NO_HOME: the stage has no area
    int32_t homeFrame;
    int32_t visited[MAP_SPOTS];
    int32_t cursorX, cursorY;
    int32_t ready;
    int32_t cursorFrame;
    int32_t time;
    int32_t speedX, speedY;
    int32_t hovering;
    int32_t spot;
    int32_t hoverX, hoverY;
};
Task* STSTATUS_createMapScreen(FieldMenuScreen* menu, int32_t extra);
void STSTATUS_moveMapCursor(StatusMapScreen* screen, int32_t dx, int32_t dy);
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

// The text setters for a window held in a child slot.
inline void STSTATUS_setText(Task* window, const void* table, int32_t entry) {
    STSTATUS_setText((TextWindow*)window, table, entry);
}
inline void STSTATUS_setNumber(Task* window, int32_t value) { STSTATUS_setNumber((TextWindow*)window, value); }
inline void STSTATUS_hide(Task* window) { STSTATUS_hide((TextWindow*)window); }
