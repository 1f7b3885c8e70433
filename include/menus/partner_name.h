// Partner naming (mode 0x0B00): a menu of the party's members, the shared
// keyboard for the one picked, and the new name written into its record;
// cancelling fades out and returns to the field.
#pragma once

#include <cstdint>

#include "engine/sprite.h"
#include "engine/task.h"
#include "shared/menu_kit.h"
#include "shared/name_entry.h"

enum {
    VKNAME_SHEET_FILE = 648,
    VKNAME_ARCHIVE_FILE = 649,
    VKNAME_KEYS_SHEET_FILE = 1904,
    VKNAME_KEYS_FILE = 1905,
    VKNAME_TEXT_BASE = 64,
    VKNAME_KEY_TEXT_BASE = 134,
    VKNAME_PARTY_PLACES = 3,
    VKNAME_CLOSE_FRAMES = 30,
    VKNAME_PANEL_FRAMES = 10,
    VKNAME_SLOT_STEP = 43,
    VKNAME_BACKDROP_FRAME = 49,
    VKNAME_PATTERN_FRAME = 36,
    VKNAME_BACKDROP_WRAP = 95,
    VKNAME_ANIM_ROWS = 8,
    VKNAME_ANIM_FRAMES = 7,
    // The root's substates.
    VKNAME_MENU = 1,
    VKNAME_TYPING = 3,
    VKNAME_LEAVING = 5,
};

// Pad bits of controller 0.
enum : uint16_t {
    VKNAME_UP = 1u << 4,
    VKNAME_DOWN = 1u << 6,
    VKNAME_CONFIRM = 1u << 13,
    VKNAME_CANCEL = 1u << 14,
};

struct PartnerNameScreen {
    Task task;
    int32_t layer;
    int32_t bgScroll;  // 0-95
    int32_t bgTick;
    int32_t choice;  // the party row picked, -1 when the menu was cancelled
    void (*fadeOut)(PartnerNameScreen* screen);
};
enum { VKNAME_CHILD_MENU, VKNAME_CHILD_NAME, VKNAME_CHILD_FADE, VKNAME_CHILD_AWAITED, VKNAME_SCREEN_CHILDREN };

struct MenuAnim {
    int32_t frame;
    int32_t time;
};

struct PartnerMenu {
    Task task;
    PartnerNameScreen* screen;
    int32_t layer;
    int32_t cursorClut;  // 0-13
    MenuAnim anims[VKNAME_PARTY_PLACES];
    int32_t partyCount;
    int32_t titleClut;  // 0-15
    PanelAnim tweens[6];  // 0-1 the plates, 2 the selection bar, 3-5 the members
    int32_t shownTime;    // the tick of the last colour step
};
enum { VKNAME_MENU_CHILDREN = 10 };

struct VknameWindowRow {
    int32_t text;  // entry of the menu text, 0 for a member's name
    int32_t x, y;
};

struct VknameSpriteRow {
    int32_t sprite;  // -1 ends the rows
    int32_t x, y;
    int32_t pivotX, pivotY;
    int32_t vertical;
};

struct VknameFuncs {
    int32_t style;    // the font style of the members' names
    int32_t partner;  // the party row under the menu cursor
    void (*loadFiles)();
    int32_t (*isLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
};

extern VknameFuncs STVKNAME_funcs;
extern const MenuKitCopy STVKNAME_kit;
extern const VknameWindowRow STVKNAME_menuWindows[5];
extern const VknameSpriteRow STVKNAME_menuSprites[4];
extern const VknameSpriteRow STVKNAME_menuSlots[1];
extern const int32_t STVKNAME_nameAnims[VKNAME_ANIM_ROWS][VKNAME_ANIM_FRAMES];

Task* STVKNAME_start();
void STVKNAME_updateScene(Task* task, Task** children);
Task* STVKNAME_createScreen();
void STVKNAME_updateScreen(Task* task, Task** children);
void STVKNAME_fadeOutScreen(PartnerNameScreen* screen);
void STVKNAME_loadFiles();
int32_t STVKNAME_filesLoading();
// The partner of a menu row: rows count the filled party places only.
int32_t STVKNAME_rowPartner(int32_t row);

Task* STVKNAME_createMenu(PartnerNameScreen* screen);
void STVKNAME_updateMenu(Task* task, Task** children);
// 1 once the player picked a member or cancelled.
int32_t STVKNAME_runMenu(PartnerMenu* menu);

// The name and key-group windows' style and its rows, derived from the font.
extern Glyph STVKNAME_nameGlyphs[FONT_GLYPH_ROWS];
extern Glyph STVKNAME_nameIcons[FONT_ICON_ROWS];
extern TextStyle STVKNAME_nameStyle;
// The members' names in the menu: the name style's rows, built from the font.
extern Glyph STVKNAME_menuGlyphs[FONT_GLYPH_ROWS];
extern Glyph STVKNAME_menuIcons[FONT_ICON_ROWS];
extern TextStyle STVKNAME_menuStyle;
NameEntry* STVKNAME_createNameEntry(const char* name, int32_t partner);
void STVKNAME_updateNameEntry(Task* task, Task** children);

const uint8_t* vknameSheet();
SpriteDrawer* vknameDrawer(int32_t depth, int32_t x, int32_t y);
