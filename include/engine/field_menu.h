// The field-menu strip: three panels slide in over the field with the menu's
// options, the money and a short page per party member. A pick from the field
// fades out through six pictures into the field menu (mode 0x1000); inside
// the field menu the same strip closes on a pick and fades back to the field
// on a cancel.
#pragma once

#include <cstdint>

#include "engine/task.h"
#include "engine/text_boxes.h"
#include "engine/text_window.h"
#include "shared/menu_kit.h"

enum {
    FIELD_MENU_MODE = 0x1000,
    FIELD_MENU_PANELS = 3,
    FIELD_MENU_MAX_OPTIONS = 6,
    FIELD_MENU_PAGES = 3,
    FIELD_MENU_PAGE_STATS = 5,
    FIELD_MENU_LAYOUT_ROWS = 11,
    FIELD_MENU_FADE_PICTURES = 6,
    FIELD_MENU_EXTRA_ITEM = 402,
    FIELD_MENU_TEXT_FILE = 176,
};

// The task's step holds the outcome: 1 just close, 0 close and switch modes.
struct FieldMenu {
    Task task;
    int32_t layerId;
    int32_t depth;
    int32_t cursor;
    int32_t count;  // 5, or 6 with the extra option
    int32_t extraOption;
    int32_t option2Enabled;
    int32_t fadeRow;
    int32_t time;  // GFX time of the last fade step
    PanelAnim panels[FIELD_MENU_PANELS];
};

// A party member's short page (the field menu's screens show it too).
struct PartnerPage {
    TextWindow* name;
    TextWindow* labels[FIELD_MENU_PAGE_STATS];
    TextWindow* values[FIELD_MENU_PAGE_STATS];
};

// The strip's child slots.
struct FieldMenuWindows {
    TextWindow* title;
    TextWindow* moneyLabel;
    TextWindow* money;
    TextWindow* options[FIELD_MENU_MAX_OPTIONS];
    Cursor* cursor;
    PartnerPage pages[FIELD_MENU_PAGES];
};

// The strip's last pick, which the field menu reads.
struct FieldMenuChoice {
    int32_t option;
    int32_t extra;  // 1 when the strip offered the extra option
};
extern FieldMenuChoice FIELD_MENU_CHOICE;

// A window's string and place (the field menu's screens lay theirs out so).
struct WindowPos {
    int32_t string;
    int16_t x, y;
};

extern const int16_t FIELD_MENU_OPTIONS[2][FIELD_MENU_MAX_OPTIONS];
extern const WindowPos FIELD_MENU_LAYOUT[FIELD_MENU_LAYOUT_ROWS];
extern const int16_t PAGE_STATS[FIELD_MENU_PAGE_STATS];
extern const int16_t FIELD_MENU_SPRITES[FIELD_MENU_FADE_PICTURES];

Task* createFieldMenu(int32_t layerId, int32_t cursor);
void updateFieldMenu(Task* task, Task** children);
void openFieldMenu(FieldMenu* menu, FieldMenuWindows* w);
void createFieldMenuWindows(FieldMenu* menu, FieldMenuWindows* w);
void showPartnerPage(FieldMenuWindows* w, int32_t page, int32_t show);
void showFieldMenuOptions(FieldMenu* menu, FieldMenuWindows* w, int32_t show);
void showFieldMenuMoney(FieldMenuWindows* w, int32_t show);
void chooseFieldMenuOption(FieldMenu* menu, FieldMenuWindows* w);
void stepFieldMenuFade(FieldMenu* menu);
void drawFieldMenuFade(FieldMenu* menu);
// Where the field stands: -1 from mode 0x2D7 on, 1 for modes 0x270 to 0x2D6,
// else 0 (mod stages answer for their fallback mode).
int32_t getFieldZone();
