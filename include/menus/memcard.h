// The memory-card mode's save file: the info block that sums up the three
// slots and the game images behind it, how a save fills them and the checks a
// reader applies before anything read reaches the game state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/game_state.h"
#include "engine/memcard.h"

enum {
    STGMCARD_VERSION = 4,
    // The card moves whole 128-byte pieces, so the buffers hold the last
    // piece of each transfer in full.
    STGMCARD_INFO_BUFFER = 384,
    STGMCARD_IMAGE_BUFFER = 10112,
    STGMCARD_ICON_FRAMES = 3,
    STGMCARD_PLACE_ROWS = 26,
    // Section numbers of the module's read and write.
    STGMCARD_SECTION_INFO = 1,
    STGMCARD_SECTION_SLOT0 = 2,
    // Results of the flow that a bad file gives.
    STGMCARD_BAD_IMAGE = 8,
    STGMCARD_BAD_INFO = 9,
};

// One row of the table of the modes the memory-card screen is entered from.
struct MemCardModeEntry {
    uint8_t area;
    uint8_t stage;  // not read
    int16_t mode;   // 0 ends the table
};

enum { STGMCARD_PREV_MODE_ROWS = 241 };

extern const int32_t STGMCARD_places[STGMCARD_PLACE_ROWS];

// Checks every known property of a table of previous modes: 1, or 0 with
// the reason in `why`.
int32_t STGMCARD_checkPrevModes(const MemCardModeEntry* rows, int32_t count, char* why, size_t cap);
// Installs the game's table of previous modes (STGMCARD_PREV_MODE_ROWS rows,
// the last a 0 row) after checking every known property of it: 1, or 0 with
// the reason in `why` and nothing installed. Null uninstalls.
int32_t STGMCARD_installPrevModes(const MemCardModeEntry* rows, int32_t count, char* why, size_t cap);
// The area a save records when the screen was entered from `prevMode`: its
// row's area, 0 without a row or without the table (said once on "saves").
int32_t STGMCARD_areaOf(int32_t prevMode);

// The place number a save records for a memory-card mode: by its low byte,
// 0 for a low byte past the table.
int32_t STGMCARD_placeOf(int32_t mode);

// 212 zero bytes with the magic and the version: every slot unused.
void STGMCARD_freshInfo(MemCardFile* info);

// Takes a read info area into the screen's copy: 0 when it was accepted or
// carried no magic (then the copy is the fresh block), STGMCARD_BAD_INFO when
// it has the magic and fails the checksum test (the copy is left as it was).
int32_t STGMCARD_readInfo(MemCardFile* copy, const void* area);

// Fills the game image of slot `slot` from the game state and that slot's
// summary in `info` (then `last` and the checksum). `image` holds at least
// GAME_SAVED_SIZE bytes.
void STGMCARD_fillSave(uint8_t* image, MemCardFile* info, int32_t slot, int32_t area, int32_t place);

// Copies an accepted game image into the game state and refills the partner
// table from it: 0, or STGMCARD_BAD_IMAGE with the game state untouched when
// the checksum test fails, the version is not 4 or the field mode it would
// return to is not a field mode.
int32_t STGMCARD_loadImage(const uint8_t* image);

// ---- The memory-card mode's screen (mode 0x0C00: load for an argument of
// 0 or more, save for a negative one).

#include "engine/sprite.h"
#include "engine/task.h"
#include "shared/menu_kit.h"
#include "shared/menu_sounds.h"

enum {
    STGMCARD_SHEET_FILE = 669,
    STGMCARD_ARCHIVE_FILE = 670,
    STGMCARD_ARROW_FILE = 646,
    STGMCARD_TEXT_BASE = 120,
    STGMCARD_AREA_TEXT_BASE = 169,
    STGMCARD_PLACE_TEXT_BASE = 148,
    STGMCARD_SOUND_BANK = 32,
    STGMCARD_TITLE_TEXT = 39,
    STGMCARD_TITLE_BYTES = 65,
    STGMCARD_DETAIL_ROWS = 19,
    STGMCARD_FADE_FRAMES = 30,
};

enum : int32_t {
    STGMCARD_MUSIC = 0x60800000,
};

// Bar durations in frames.
enum { BAR_CHECK = 76, BAR_FINISH = 20, BAR_FORMAT = 144, BAR_LOAD = 1240, BAR_SAVE = 1267 };

struct MemCardSaves;

// The progress bar.
struct MemCardPanel {
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t x, y, w, h;
    int32_t done;
    uint8_t top[3];
    uint8_t bottom[3];
    int32_t duration;
    int32_t rate;
    int32_t pivotX, pivotY;
    int32_t scaleX;  // 4096 = full width
    void (*reset)(MemCardPanel* bar);
    void (*start)(MemCardPanel* bar, int32_t substate, int32_t duration);
    void (*setTop)(MemCardPanel* bar, uint8_t r, uint8_t g, uint8_t b);
    void (*setBottom)(MemCardPanel* bar, uint8_t r, uint8_t g, uint8_t b);
    void (*setPos)(MemCardPanel* bar, int32_t x, int32_t y);
};
enum { BAR_IDLE = 0, BAR_GROWING = 1, BAR_FINISHING = 2, BAR_HELD = 3891 };

// The slot menu: header bar, slot strip and its cursor.
struct MemCardMenu {
    Task task;
    MemCardSaves* saves;
    int32_t layer;
    int32_t depth;
    MenuLerp lerps[4];  // slots x, header y, pick, cursor
    int32_t slid;       // 0 nothing in, 1 header in, 2 slots in, 3 slots out
    int32_t blinkTime;
    int32_t blinkFrame;
    int32_t blinkDir;
    void (*reset)(MemCardMenu* menu);
    void (*slideInHeader)(MemCardMenu* menu);
    void (*startPick)(MemCardMenu* menu, int32_t slot);
    void (*slideOutHeader)(MemCardMenu* menu);
    void (*slideInSlots)(MemCardMenu* menu);
    void (*slideOutSlots)(MemCardMenu* menu);
};
enum { MENU_IDLE = 0, MENU_HEADER_IN = 1, MENU_SLOTS_IN = 2, MENU_SLOTS_OUT = 3, MENU_HEADER_OUT = 4,
       MENU_PICK = 5, MENU_CHOOSING = 6, MENU_CURSOR = 7 };

// The detail window of the slot under the cursor.
struct MemCardInfo {
    Task task;
    MemCardSaves* saves;
    int32_t layer;
    int32_t depth;
    int32_t drawing;
    int32_t shown;
    int32_t time;
    int32_t frames[3];
    PanelAnim fade;
    void (*show)(MemCardInfo* info);
    void (*hide)(MemCardInfo* info);
    void (*refresh)(MemCardInfo* info);
};

struct MemCardWindowSpec {
    int32_t text;
    int32_t style;
    int32_t x, y;
    int32_t number;
};

// The save/load dialogue.
struct MemCardSaves {
    Task task;
    Task* screen;
    int32_t layer;
    int32_t originX, originY;
    int32_t port;
    int32_t result;
    MemCardFile file;
    int32_t choice;
    MenuLerp slide[2];
    int32_t prompting;
    int32_t arrowTime;
    int32_t arrowFrame;
    int32_t choosing;
    int32_t backToPick;
    void (*refresh)(MemCardSaves* saves);
    void (*hide)(MemCardSaves* saves);
};
enum {
    SAVES_WIN_TITLE,
    SAVES_WIN_MESSAGE,
    SAVES_WIN_PROMPT,
    SAVES_WIN_YES,
    SAVES_WIN_NO,
    SAVES_WIN_STATUS,
    SAVES_WIN_CURSOR,
    SAVES_WIN_BAR,
    SAVES_WIN_MENU,
    SAVES_WIN_INFO,
    SAVES_WINDOWS,
};

struct MemCardScreen {
    Task task;  // step 1: left with cancel
    int32_t loading;
    int32_t layer;
    int32_t bgScroll;
    int32_t bgTick;
    int32_t area;
    int32_t place;
};
enum { SCREEN_CHILD_SAVES, SCREEN_CHILD_FADER, SCREEN_CHILDREN };

// What the overlay's pieces share.
struct MemCardScreenFuncs {
    int32_t lastSlot;
    int32_t slot;
    int32_t prevSlot;
    uint8_t* infoBuffer;
    int32_t infoSize;
    uint8_t* imageBuffer;
    int32_t imageSize;
    MemCardScreen* screen;
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*freeBuffers)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
};

extern MemCardScreenFuncs STGMCARD_funcs;
extern const MenuKitCopy STGMCARD_kit;
extern const int32_t STGMCARD_errorTexts[11];
extern const MemCardWindowSpec STGMCARD_detailWindows[STGMCARD_DETAIL_ROWS];
extern const int32_t STGMCARD_slotIconX[3];
extern const int32_t STGMCARD_partnerIcons[8];

// The icon the save file shows in the console's card menu: our own art.
struct SaveIcon {
    CardClut clut;
    uint8_t frames[STGMCARD_ICON_FRAMES][128];
};
extern const SaveIcon STGMCARD_saveIcon;

Task* STGMCARD_start();
Task* STGMCARD_createScreen();
void STGMCARD_updateScreen(Task* task, Task** children);
MemCardSaves* STGMCARD_createSaves(Task* screen);
void STGMCARD_updateSaves(Task* task, Task** children);
MemCardPanel* STGMCARD_createPanel(int32_t x, int32_t y, int32_t w, int32_t h);
MemCardMenu* STGMCARD_createMenu(MemCardSaves* saves);
MemCardInfo* STGMCARD_createInfo(MemCardSaves* saves);

// The pieces' shared drawing: the screen's sheet and texts.
const uint8_t* mcSheet();
// Entry `entry` of text file `base` + LANGUAGE, "" when it has none.
const uint8_t* mcString(int32_t base, int32_t entry);
SpriteDrawer* mcDrawer(int32_t depth);
