// The player's side of the battle: the player turn controller (task 14) and
// the menus it opens (command row, technique, item, form change, switch,
// switch-in and confused rows), the menu cursor with its bar, the partner
// info panel, the HUD and the partner view. Every menu writes -1 into its
// owner's result cell when it is made and the choice, or -2 for a cancel,
// when it closes itself (state 3, cursor locked).
#pragma once

#include <cstdint>

#include "battle/battle_mode/battle.h"
#include "engine/game_state.h"
#include "engine/gfx.h"
#include "engine/task.h"
#include "engine/text_window.h"
#include "libgpu.h"
#include "shared/menu_sounds.h"

enum {
    BATTLE_MENU_LAYER = 4101,
    PARTNER_VIEW_LAYER = 4105,
    BATTLE_MENU_SHEET = 1109,  // drawn with the texture place (512, 0)
    BATTLE_ICON_SHEET = 646,   // drawn with the texture place (320, 0)
    TEXT_BATTLE = 127,
    TEXT_CREATURE_NAMES = 78,
    TEXT_TECH_NAMES = 162,
    TEXT_TECH_DESCRIPTIONS = 155,
    TEXT_ITEM_NAMES = 106,
    TEXT_ITEM_DESCRIPTIONS = 99,
    MENU_PAD_UP = 0x10,
    MENU_PAD_DOWN = 0x40,
    MENU_PAD_PREV = 0x400,
    MENU_PAD_NEXT = 0x800,
    MENU_PAD_CONFIRM = 0x2000,
    MENU_PAD_CANCEL = 0x4000,
    PALETTE_NORMAL = 0,
    PALETTE_PAGE = 2,
    PALETTE_SPECIAL = 3,
    PALETTE_TAKEN = 4,
    PALETTE_LOWERED = 6,
    PALETTE_GREY = 7,
    TECH_SPECIAL = 0x8000,
    TECH_TAKEN = 0x4000,
    TECH_MASK = 0x1FFF,
    MENU_OPEN = -1,
    MENU_CANCELLED = -2,
};

// ---- Shared pieces of the battle menus ----

// A sheet frame on layer 4101 (menu sheet, or the icon sheet when `icons`).
void battleDrawFrame(int32_t icons, int32_t frame, int32_t x, int32_t y, int32_t depth = 1, int32_t clutRow = 0);
// The text window in children[slot], made on layer 4101 when missing.
TextWindow* battleWindow(Task** children, int32_t slot, int32_t style, int32_t x, int32_t y);
// Entry `entry` of text file `base` + LANGUAGE, and the palette.
void battleWindowText(TextWindow* w, int32_t base, int32_t entry, int32_t palette = PALETTE_NORMAL);
void battleWindowNumber(TextWindow* w, int32_t value, int32_t palette = PALETTE_NORMAL);
uint16_t battlePadPressed();
uint16_t battlePadRepeated();
// Ends the child in children[slot] at once (its last run included) and
// empties the slot.
void battleKillChild(Task** children, int32_t slot);
// The player side's active partner number (-1 when none) and its fighter.
int32_t battleActivePartner();
inline BattleFighter* battleActivePlayer() { return battleActive(SIDE_PLAYER); }
// The creature id of a partner's base form (0 when none).
int32_t battleBaseForm(int32_t partner);
// A partner's form slots into int16 ids; the count.
int32_t battleFormSlots(int32_t partner, int16_t* out4);
// The offered forms: the base form, then every slot above 2. The count.
int32_t battleOfferedForms(int32_t partner, int16_t* ids4, int16_t* slots4);
// The form a fighter is in: `prevId` in a blast form.
inline int32_t battleCurrentForm(const BattleFighter* f) { return f->temporary == 1 ? f->prevId : f->id; }

// ---- Menu cursor ----

struct CursorLayout {
    int32_t count;
    int32_t x, y;
    int32_t step;
    int32_t sprite;  // -1: no row sprite
    int32_t spriteX, spriteY;
    int32_t spriteStep;
};

enum { CURSOR_SPRITE_ROWS = 6, CURSOR_BAR_V = 244, CURSOR_BAR_BLANK_X = 144, MENU_CURSOR_FRAMES = 12 };

struct MenuCursor {
    Task task;
    int32_t sel;
    int32_t locked;
    CursorLayout params;
    int32_t prevSel;
    int32_t frame;
    int32_t blink[CURSOR_SPRITE_ROWS];
};

extern const CursorLayout FIGHTSTG_commandCursor;
extern const CursorLayout FIGHTSTG_techCursor;
extern const CursorLayout FIGHTSTG_itemCursor;
extern const CursorLayout FIGHTSTG_switchCursor;
extern const CursorLayout FIGHTSTG_pairCursors[2];
extern const CursorLayout FIGHTSTG_changeCursor;
extern const CursorLayout FIGHTSTG_confusedCursor;

MenuCursor* FIGHTSTG_createCursor(const CursorLayout* layout);
void FIGHTSTG_updateCursor(Task* task, Task** children);
void FIGHTSTG_drawCursorSprites(MenuCursor* cursor);
// The vertical-blank hook: the bar's frame at the row, the blank cell where
// it was.
void FIGHTSTG_drawCursorBar(void* cursor);
// Drops the hook; a mode change calls it so no hook outlives its cursor.
void FIGHTSTG_resetCursorHook();

// ---- Partner info panel ----

enum { PARTNER_INFO_CHILDREN = 24, STAT_LINES = 13, TAKEN_MAX = 10 };

struct StatLine {
    uint8_t x, y, stat;
};
extern const StatLine FIGHTSTG_statLines[STAT_LINES];

struct PartnerInfo {
    Task task;
    int32_t partner;
    int32_t page;  // 0 stats, 1 the form's techniques, 2 taken over from other forms
    int32_t slot;  // 0 base form, 1-3 form slot - 1
    int32_t level;
    PartnerTotals stats;
    int16_t slots[4];
    PartnerEntry entries[3];
    int32_t techs[6];
};

PartnerInfo* FIGHTSTG_createPartnerInfo(int32_t partner, int32_t page, int32_t slot);
void FIGHTSTG_updatePartnerInfo(Task* task, Task** children);
// Replaces the panel of two alternating slots: the old one leaves, the new
// one (partner, page, form) goes into the other slot.
void battleSwapPartnerInfo(Task** children, int32_t slotA, int32_t slotB, int32_t partner, int32_t page, int32_t form);

// ---- Player turn controller and command row ----

enum PlayerTurnSlot {
    TURN_HUD,
    TURN_COMMANDS,
    TURN_PARTNER_VIEW,
    TURN_MENU,
    TURN_SWITCH_IN,
    TURN_SPARE,
    TURN_SHOT_CAMERA,
    TURN_CHILDREN,
};

enum { COMMAND_ROWS = 6 };

struct CommandMenu {
    Task task;
    int32_t start;
    int32_t* result;
};

Task* FIGHTSTG_startPlayerTurn();
void FIGHTSTG_updatePlayerTurn(Task* task, Task** children);
void FIGHTSTG_setPlayerTurnStep(int32_t substate);
CommandMenu* FIGHTSTG_createCommandMenu(int32_t start, int32_t* result);
void FIGHTSTG_updateCommandMenu(Task* task, Task** children);
void FIGHTSTG_showCommands(CommandMenu* menu, Task** children);

// ---- Technique and item menus ----

enum { TECH_LIST_MAX = 12, TECH_PAGE_ROWS = 6, ITEM_PAGE_ROWS = 7, ITEM_HELD_MAX = 404 };

struct TechMenu {
    Task task;
    int32_t* result;
    int32_t sel;
    int16_t slots[4];
    PartnerEntry entries[3];
    int32_t techs[TECH_LIST_MAX];
    int32_t count;
    int32_t page;
    int32_t pageCount;
};

struct ItemMenu {
    Task task;
    int32_t* result;
    int32_t sel;
    int16_t items[ITEM_HELD_MAX];
    int16_t* usable;
    int32_t count;
    int32_t page;
    int32_t pageCount;
};

TechMenu* FIGHTSTG_createTechMenu(int32_t* result);
void FIGHTSTG_updateTechMenu(Task* task, Task** children);
void FIGHTSTG_showTechPage(TechMenu* menu, Task** children);
ItemMenu* FIGHTSTG_createItemMenu(int32_t* result);
void FIGHTSTG_updateItemMenu(Task* task, Task** children);
void FIGHTSTG_showItemPage(ItemMenu* menu, Task** children);

// ---- Switch and switch-in menus ----

struct SwitchMenu {
    Task task;
    int32_t* result;
    int32_t* line;
    int32_t canCancel;
    int32_t others[2];
    int32_t count;
    int32_t arrowShown;
    int32_t arrowTime;
    int32_t arrowPalette;
    int32_t pairs[2];
    int16_t slots[6];
};

struct SwitchInMenu {
    Task task;
    int32_t* result;
    int32_t page;
    int32_t shownPage;
    int32_t fighter;
    int32_t partner;
    int32_t vaskrel;
    int16_t ids[4];
    int32_t count;
    int16_t slots[4];
    int32_t tech;
    int32_t* techResult;
};

extern const int32_t FIGHTSTG_mpWindowX[4];

SwitchMenu* FIGHTSTG_createSwitchMenu(int32_t* result, int32_t* line, int32_t canCancel);
void FIGHTSTG_updateSwitchMenu(Task* task, Task** children);
SwitchInMenu* FIGHTSTG_createSwitchInMenu(int32_t* result);
SwitchInMenu* FIGHTSTG_createPairSwitchMenu(int32_t* result, int32_t* techResult);
void FIGHTSTG_updateSwitchInMenu(Task* task, Task** children);
int32_t FIGHTSTG_getPairVaskrel(SwitchMenu* menu, int32_t active, int32_t other);

// ---- Form change and confused menus ----

enum { CONFUSED_WORDS = 8, CONFUSED_MESSAGES = 16 };

struct VaskvolveMenu {
    Task task;
    int32_t* result;
    int32_t partner;
    int32_t page;
    int32_t sel;
    int16_t ids[4];
    int32_t count;
    int16_t slots[4];
};

struct ConfusedMenu {
    Task task;
    int32_t firstLine;
    int32_t picked;
    int32_t* result;
    Task* partnerView;
    Task* shotCamera;
    int32_t queue[9];
    int32_t started;
    int32_t line;
    int32_t lineCount;
    int32_t delay;
    int32_t time;
    int32_t next;
    int32_t arrowPalette;
    int32_t arrowTime;
    int32_t showArrow;
};

struct ConfusedMessage {
    int32_t result;
    int32_t text;
};

extern int16_t FIGHTSTG_confusedLines[CONFUSED_WORDS];
extern const ConfusedMessage FIGHTSTG_confusedMessages[CONFUSED_MESSAGES];

VaskvolveMenu* FIGHTSTG_createVaskvolveMenu(int32_t* result);
void FIGHTSTG_updateVaskvolveMenu(Task* task, Task** children);
ConfusedMenu* FIGHTSTG_createConfusedMenu(int32_t* result, Task* partnerView, Task* shotCamera);
void FIGHTSTG_updateConfusedMenu(Task* task, Task** children);

// ---- HUD and partner view ----

struct HpTween {
    int32_t from;
    int32_t to;
    int32_t value;
    int16_t active;
    int16_t fighter;
    int16_t time;
    int16_t duration;
};

struct HpDisplay {
    Task task;
    int32_t shown[2];
    HpTween hp[2];
    int32_t timer;
    int32_t interval;
};

struct PartnerView {
    Task task;
    Layer* layer;
};

extern const ScreenXY FIGHTSTG_hpBars[2][4];
extern const CVECTOR FIGHTSTG_hpBarColors[4];
extern const ScreenXY FIGHTSTG_techGauge[4];
extern const CVECTOR FIGHTSTG_techGaugeColors[4];
extern const int16_t FIGHTSTG_iconX[2][3];
extern RECT FIGHTSTG_fighterCameraRect;

Task* FIGHTSTG_createHud();
void FIGHTSTG_updateHud(Task* task, Task** children);
void FIGHTSTG_stepHpTween(HpTween* tween);
Task* FIGHTSTG_createPartnerView();
void FIGHTSTG_updatePartnerView(Task* task, Task** children);
