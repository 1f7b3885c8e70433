// The on-screen keyboard every naming screen shares: 7 rows by 15 key cells
// per page, a key cursor, a name of up to 12 two-byte characters (each a
// full-width Shift-JIS code, lead byte first in memory) and the keys that
// edit it. Each screen starts it with its own values (length, pages) and
// drives it with the logical buttons of the pad; the keyboard logic here
// knows nothing of drawing.
#pragma once

#include <cstdint>

#include "shared/menu_sounds.h"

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
#include "engine/text.h"
#include "shared/menu_kit.h"

// The keyboard's task. Every naming screen carries its own copy of the
// update operation (so tools can tell the screens' entries apart) and its
// look; the logic, the windows and the drawing below are shared.
struct NameEntry;
enum { NAME_WINDOWS_HIDE = 0, NAME_WINDOWS_SHOW = 1, NAME_WINDOWS_MESSAGE = 2, NAME_WINDOWS_MESSAGE_OFF = 3 };
typedef void (*NameEntryWindowsFn)(NameEntry* entry, Task** windows, int32_t show);

enum { NAME_PICTURE_PLAYER = 0, NAME_PICTURE_PARTNER = 1, NAME_PICTURE_NONE = 2 };
enum { NAME_ANIM_FRAMES = 7 };

// What sets one copy's keyboard apart from another's beyond its starting
// values: the portrait rows of its partners (frames ended by -1; null for
// none), whether the portrait's glowing frame and the message box draw one
// step nearer than the entry's depth, and the text style of the name and the
// key groups (its rows are derived when the windows are made).
struct NameEntryLook {
    const int32_t (*anims)[NAME_ANIM_FRAMES];
    int32_t animRows;
    int32_t nearerPanels;
    TextStyle* nameStyle;
};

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
    const NameEntryLook* look;       // may be null: no portraits, the font's style
    NameEntryWindowsFn showWindows;  // may be null
    void (*getName)(NameEntry* entry, uint8_t* out, int32_t size);
    void (*hide)(NameEntry* entry, int32_t hide);
    void (*close)(NameEntry* entry);
};

// Sets up a created entry task: its values, the name from game text (at most
// `size` bytes) and the operations.
void nameEntryInit(NameEntry* e, const uint8_t* name, int32_t size, int32_t maxLength, int32_t language);
// The body of every copy's update: state 0 uploads the keyboard's texture
// (entry 0 of NAME_KEYS_FILE) to (vramX, vramY), sets the keyboard and makes
// the standard windows; state 1 runs the keyboard logic and draws it; states
// 2 and 3 do nothing.
void nameEntryUpdate(NameEntry* e, Task** windows);
// The keyboard logic of state 1, by substate, with the buttons of pad 0.
void nameEntryStep(NameEntry* e, Task** windows, const NameButtons* buttons);
// The buttons of a pad through its button map.
NameButtons nameButtonsOf(int32_t pad);

// The standard keyboard's 13 windows (title, name, three key groups, three
// empty slots, the four key labels, the message), from the text file
// NAME_KEY_TEXT_BASE + LANGUAGE; a copy whose windows are these sets
// `showWindows` to nameEntryShowWindows.
enum { NAME_ENTRY_WINDOWS = 13, NAME_KEY_TEXT_BASE = 134, NAME_KEYS_SHEET_FILE = 1904, NAME_KEYS_FILE = 1905 };
void nameEntryCreateWindows(NameEntry* e, Task** windows);
void nameEntryShowWindows(NameEntry* e, Task** windows, int32_t what);
// The keyboard's sprite sheet (entry 0 of file NAME_KEYS_SHEET_FILE); a
// sheet of no frames when the disc has none.
const uint8_t* nameEntrySheet();

// The keyboard's drawing on the entry's layer and depth from its texture
// place. A partner's portrait steps through its row of the look's `anims`; a
// partner past the rows, one a mod added, draws through the partner-art
// hooks instead.
void nameEntryDraw(NameEntry* e);

// The name style: the name and key-group windows draw the glyphs and icons
// of the font's first style, each centred in a key cell and NAME_GLYPH_DROP
// pixels lower. Glyph row 0 is glyph code 4; 230 glyph rows and 114 icon
// rows, and lookups go no further whatever the style counts.
enum { NAME_CELL_WIDTH = 14, NAME_GLYPH_DROP = 3 };
constexpr TextStyle nameStyleOver(Glyph* glyphs, Glyph* icons) {
    return TextStyle{255, 14, glyphs, icons, FONT_GLYPH_MAP, FONT_ICON_MAP, 4 + FONT_GLYPH_ROWS, FONT_ICON_ROWS};
}
// Derives a name style's rows from the font's first style (`fontGlyphs`,
// `fontIcons`); null rows leave every row empty. 0, or -1 when empty.
int nameStyleDerive(TextStyle* style, const Glyph* fontGlyphs, const Glyph* fontIcons);
// The same from the font's first style as installed, for the rows not read
// from the disc; while the font has no glyph (no layout installed) those rows
// stay empty, so the windows draw no glyphs and the keyboard still works,
// logged once a run.
int nameStyleFromFont(TextStyle* style);
// Puts a naming overlay's own rows read from the disc into its style (null:
// that part keeps being derived); deriving leaves installed rows alone. Both
// null forgets what was installed.
void nameStyleInstall(TextStyle* style, const Glyph* glyphs, const Glyph* icons);
