// The on-screen keyboard every naming screen shares: 7 rows by 15 key cells
// per page, a key cursor, a name of up to 12 two-byte characters (each a
// full-width Shift-JIS code, lead byte first in memory) and the keys that
// edit it. Each screen starts it with its own values (length, pages) and
// drives it with the logical buttons of the pad; the keyboard logic here
// knows nothing of drawing.
#pragma once

#include <cstdint>

enum {
    NAME_ENTRY_CHARS = 12,
    NAME_KEY_ROWS = 7,
    NAME_KEY_COLUMNS = 15,
    NAME_KEY_ERASE = 70,
    NAME_KEY_SPACE = 85,
    NAME_KEY_LEFT = 100,
    NAME_KEY_RIGHT = 101,
    NAME_KEY_END = 103,
    NAME_END_COLUMN = 13,
    NAME_END_ROW = 6,
    // The full-width blank as it reads from memory (lead byte 0x81 first).
    NAME_BLANK = 0x4081,
    // Substates the screens look at.
    NAME_ENTRY_INPUT = 2,
    NAME_ENTRY_EMPTY_NAME = 20,
    NAME_ENTRY_ACCEPTED = 100,
};

// Logical buttons of the button map.
enum {
    NAME_BUTTON_START = 3,
    NAME_BUTTON_UP = 4,
    NAME_BUTTON_RIGHT = 5,
    NAME_BUTTON_DOWN = 6,
    NAME_BUTTON_LEFT = 7,
    NAME_BUTTON_L1 = 10,
    NAME_BUTTON_R1 = 11,
    NAME_BUTTON_CONFIRM = 13,
    NAME_BUTTON_CANCEL = 14,
};

enum { NAME_SOUND_MOVE = 0x4001B, NAME_SOUND_KEY = 0x4001C, NAME_SOUND_CANCEL = (int32_t)0x800450BD };

// One key cell: kind 1 starts a key, 0 is empty, -n is a further cell of a
// wide key that starts n cells to the left. A character key's code is the
// character in the game's text encoding.
struct NameKey {
    int8_t kind;
    uint8_t code;
};

struct KeyPage {
    NameKey cells[NAME_KEY_ROWS][NAME_KEY_COLUMNS];
};

// Per page, the keyboard-text entries of its three groups of five columns.
struct KeyTabs {
    int32_t texts[3];
};

struct NameKeyboard {
    int32_t pageCount;
    const KeyTabs* tabTexts;
    const KeyPage* pages;
};

// The Western page (also the third Japanese page) and the two kana pages.
extern const KeyPage NAME_KEYS_WESTERN;
extern const KeyPage NAME_KEYS_KANA[2];
extern const KeyTabs NAME_TABS_WESTERN[1];
extern const KeyTabs NAME_TABS_JP[3];

// The keyboard for a language: three pages for Japanese (0), one otherwise.
NameKeyboard nameKeyboardFor(int32_t language);

// Buttons of one update, as bits 1 << logical button.
struct NameButtons {
    uint32_t pressed;   // pressed this update
    uint32_t repeated;  // pressed or auto-repeated
    uint32_t held;
};

// The keyboard's editable part; a screen's entry task embeds it.
struct NameEditor {
    uint16_t name[NAME_ENTRY_CHARS];
    int32_t cursor;     // where the next character goes, 0 to maxLength - 1
    int32_t maxLength;  // 1 to NAME_ENTRY_CHARS
    int32_t column;     // 0 to 14
    int32_t row;        // 0 to 6
    int32_t page;
    int32_t language;
    NameKeyboard keyboard;
    // What an update asks the screen to do: the sound to play (0 none) and
    // whether the name or the key groups need showing again.
    int32_t sound;
    int32_t nameChanged;
    int32_t pageChanged;
};

// maxLength is clamped to 1..NAME_ENTRY_CHARS.
void nameEditorInit(NameEditor* e, int32_t maxLength, int32_t language);
// The name from game text (at most `size` bytes read), blanks after it.
void nameEditorSetName(NameEditor* e, const uint8_t* text, int32_t size);
// The name as game text without its leading and trailing blanks; `out` has
// `size` bytes and is zero-filled first.
void nameEditorGetName(const NameEditor* e, uint8_t* out, int32_t size);
// Where the cursor goes when the keyboard is hidden: after the last
// non-blank character, the last position when the name is full.
void nameEditorPlaceCursor(NameEditor* e);
// The key number (row * 15 + first column) under the key cursor.
int32_t nameEditorKey(const NameEditor* e);
// The input substate's step: the substate that follows (NAME_ENTRY_INPUT,
// NAME_ENTRY_EMPTY_NAME or NAME_ENTRY_ACCEPTED).
int32_t nameEditorInput(NameEditor* e, const NameButtons* b);

#include "engine/task.h"
#include "shared/menu_kit.h"

// The keyboard's task. Every naming screen carries its own copy of the
// update operation (so tools can tell the screens' entries apart) and fills
// `showWindows`, which puts its text windows up or down (NAME_WINDOWS_*);
// the logic below is shared.
struct NameEntry;
enum { NAME_WINDOWS_HIDE = 0, NAME_WINDOWS_SHOW = 1, NAME_WINDOWS_MESSAGE = 2, NAME_WINDOWS_MESSAGE_OFF = 3 };
typedef void (*NameEntryWindowsFn)(NameEntry* entry, Task** windows, int32_t show);

enum { NAME_PICTURE_PLAYER = 0, NAME_PICTURE_PARTNER = 1, NAME_PICTURE_NONE = 2 };

struct NameEntry {
    Task task;
    int32_t mode;  // NAME_PICTURE_*
    int32_t layer;
    int32_t depth;
    int32_t vramX;
    int32_t vramY;
    int32_t partner;  // -1: none
    int32_t partnerFrame;
    int32_t partnerTime;
    int32_t clutRow;
    int32_t clutTime;
    NameEditor editor;
    int32_t keyFrame;
    int32_t keyTime;
    int32_t active;  // 1 while the keyboard takes input
    int32_t arrowFrame;
    int32_t arrowTime;
    PanelAnim keyboardScale;
    PanelAnim messageScale;
    NameEntryWindowsFn showWindows;  // may be null
    void (*getName)(NameEntry* entry, uint8_t* out, int32_t size);
    void (*hide)(NameEntry* entry, int32_t hide);
    void (*close)(NameEntry* entry);
};

// Sets up a created entry task: its values, the name from game text (at most
// `size` bytes) and the operations.
void nameEntryInit(NameEntry* e, const uint8_t* name, int32_t size, int32_t maxLength, int32_t language);
// The body of every copy's update: state 0 starts, state 1 runs the keyboard
// logic, states 2 and 3 do nothing.
void nameEntryUpdate(NameEntry* e, Task** windows);
// The keyboard logic of state 1, by substate, with the buttons of pad 0.
void nameEntryStep(NameEntry* e, Task** windows, const NameButtons* buttons);
// The buttons of a pad through its button map.
NameButtons nameButtonsOf(int32_t pad);

// The standard keyboard's 13 windows (title, name, three key groups, three
// empty slots, the four key labels, the message), from the text file
// NAME_KEY_TEXT_BASE + LANGUAGE; a copy whose windows are these sets
// `showWindows` to nameEntryShowWindows.
enum { NAME_ENTRY_WINDOWS = 13, NAME_KEY_TEXT_BASE = 134, NAME_KEYS_SHEET_FILE = 1904 };
void nameEntryCreateWindows(NameEntry* e, Task** windows);
void nameEntryShowWindows(NameEntry* e, Task** windows, int32_t what);
// The keyboard's sprite sheet (entry 0 of file NAME_KEYS_SHEET_FILE); a
// sheet of no frames when the disc has none.
const uint8_t* nameEntrySheet();

struct SpriteDrawer;
enum { NAME_ANIM_FRAMES = 7 };
// The keyboard's drawing with the copy's drawer (its texture base and layer
// set) and sheet. A partner's portrait steps through its row of `anims`
// (frames ended by -1); a partner past the rows, one a mod added, draws
// through the partner-art hooks instead.
void nameEntryDraw(NameEntry* e, SpriteDrawer* d, const uint8_t* sheet, const int32_t (*anims)[NAME_ANIM_FRAMES],
                   int32_t animRows);
