// The player-naming mode (0x0500): a welcome dialog, then three pages under
// three tabs: the name keyboard, the starter team and the confirmation. Its
// end stores the name and the party and starts the first field stage.
#pragma once

#include <cstdint>

#include "engine/sprite.h"
#include "engine/task.h"
#include "shared/menu_kit.h"
#include "shared/menu_sounds.h"
#include "shared/name_entry.h"

enum {
    PLNMET_PICTURES_FILE = 651,
    PLNMET_SHEET_FILE = 650,
    PLNMET_BACKDROP_FILE = 2215,
    PLNMET_BACKDROP_SHEET_FILE = 708,
    PLNMET_KEYS_SHEET_FILE = 1904,
    PLNMET_KEYS_FILE = 1905,
    PLNMET_TEXT_BASE = 141,      // the naming text
    PLNMET_KEY_TEXT_BASE = 134,  // the keyboard text
    PLNMET_NAMES_BASE = 78,      // the disc partners' names
    PLNMET_LAYER = 4097,
    PLNMET_DEPTH = 5,
    PLNMET_PAGE_DEPTH = 6,
    PLNMET_NEXT_MODE = 0x02D8,
    PLNMET_ROWS_MAX = 6,
};

enum : int32_t {
    PLNMET_MUSIC = 0x60800000,
    PLNMET_SOUND_DONE = (int32_t)0x80045341,
    PLNMET_SOUND_TYPING = (int32_t)0x800454C4,
};

// Page results the screen reads.
enum { PAGE_KEPT = 100, PAGE_BACK = 200, CONFIRM_CLOSING = 50 };

struct PlayerNameScreen {
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t page;  // 0 name, 1 team, 2 confirmation
    PanelAnim fade;
};
enum {
    PLNMET_CHILD_DIALOG,
    PLNMET_CHILD_NAME,
    PLNMET_CHILD_PARTNERS,
    PLNMET_CHILD_CONFIRM,
    PLNMET_CHILD_SCROLL,
    PLNMET_CHILD_SPARKLES,
    PLNMET_CHILD_SHINE,
    PLNMET_CHILD_TABS,  // three text windows
    PLNMET_CHILDREN = PLNMET_CHILD_TABS + 3,
};

struct NameDialog {
    Task task;  // step: the time stamp of its animations
    PlayerNameScreen* screen;
    int32_t clutRow;
};

struct NameScroll {
    Task task;
    int32_t vramX, vramY;
    int32_t loaded;
    int32_t layer, depth;
    int32_t times[2];
    int32_t pos[2][2];
    void (*load)(NameScroll* scroll, int32_t x, int32_t y);
    void (*setLayer)(NameScroll* scroll, int32_t layer, int32_t depth);
};

struct NameSparkle {
    Task task;
    int32_t frame;
    int32_t time;
};

struct SparkleFrame {
    int32_t delay;
    int32_t sprite;
};

struct PartnerChoice {
    Task task;
    PlayerNameScreen* screen;
    int32_t layer;
    int32_t depth;
    int32_t frames[3];
    int32_t frameTime;
    int32_t choice;
    int32_t arrowFrame, arrowTime;
    int32_t top;
    void (*hide)(PartnerChoice* choice, int32_t hide);
};
enum { CHOICE_WIN_TITLE, CHOICE_WIN_LABELS, CHOICE_WIN_NAME = CHOICE_WIN_LABELS + 6, CHOICE_WIN_TEXT,
       CHOICE_WIN_PARTNERS, CHOICE_WINDOWS = CHOICE_WIN_PARTNERS + 6 };

struct NameConfirm {
    Task task;  // step counts the final wait
    PlayerNameScreen* screen;
    int32_t layer;
    int32_t depth;
    int32_t choice;
    int32_t cursor;  // 0 yes, 1 no
    int32_t clutRow, clutTime;
    const uint16_t* name;  // the name entry's characters
    int32_t frames[3];
    int32_t frameTime;
    int32_t progress;  // 0 to 100
    PanelAnim tweenA, tweenB;
    void (*hide)(NameConfirm* confirm, int32_t hide);
    void (*close)(NameConfirm* confirm);
};
enum { CONFIRM_WIN_TITLE, CONFIRM_WIN_NAME, CONFIRM_WIN_PACK, CONFIRM_WIN_MESSAGE, CONFIRM_WIN_PROGRESS, CONFIRM_WIN_YES,
       CONFIRM_WIN_NO, CONFIRM_WIN_CURSOR, CONFIRM_WINDOWS };

struct PlayerNameFuncs {
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
};
extern PlayerNameFuncs STPLNMET_funcs;
extern const int32_t STPLNMET_scrollEnds[2];
extern const SparkleFrame STPLNMET_sparkleFrames[29];
extern const int32_t STPLNMET_tabX[3];
extern const int32_t STPLNMET_nameAnims[8][NAME_ANIM_FRAMES];
// The name and key-group windows' style and its rows, derived from the font.
extern Glyph STPLNMET_nameGlyphs[FONT_GLYPH_ROWS];
extern Glyph STPLNMET_nameIcons[FONT_ICON_ROWS];
extern TextStyle STPLNMET_nameStyle;

Task* STPLNMET_start();
void STPLNMET_updateScene(Task* task, Task** children);
PlayerNameScreen* STPLNMET_createScreen();
void STPLNMET_updateScreen(Task* task, Task** children);
NameDialog* STPLNMET_createWelcome(PlayerNameScreen* screen);
void STPLNMET_updateWelcome(Task* task, Task** children);
NameScroll* STPLNMET_createScroll();
NameSparkle* STPLNMET_createSparkles();
NameSparkle* STPLNMET_createShine();

NameEntry* STPLNMET_createNameEntry(const uint8_t* name);
void STPLNMET_updateNameEntry(Task* task, Task** children);
PartnerChoice* STPLNMET_createChoice(PlayerNameScreen* screen);
void STPLNMET_updateChoice(Task* task, Task** children);
// The boxes of rows 4 to `rows`, copied from the part frame 7 repeats.
void STPLNMET_drawChoiceBoxes(SpriteDrawer* drawer, int32_t rows);
NameConfirm* STPLNMET_createConfirm(PlayerNameScreen* screen);
void STPLNMET_updateConfirm(Task* task, Task** children);

// Shared drawing and text of the overlay.
SpriteDrawer* plnDrawer(int32_t depth, int32_t texX, int32_t texY);
const uint8_t* plnSheet(int32_t file);
// Entry `entry` of text file `base` + LANGUAGE, "" when it has none.
const uint8_t* plnString(int32_t base, int32_t entry);
// A text window on the naming layer (style, x, y, palette), hidden.
Task* plnWindow(int32_t style, int32_t x, int32_t y, int32_t palette);
void plnSay(Task* window, int32_t base, int32_t entry);
void plnHide(Task* window);
// A quad with two colours, left and right or top and bottom.
void plnGouraud(int32_t layer, int32_t depth, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* a,
                const uint8_t* b, int32_t vertical);
// The game-text name of a starter team and of a partner (0 name, 1 description).
int32_t plnTeamEntry(int32_t team, int32_t what);
const uint8_t* plnPartnerText(int32_t partner, int32_t what);
