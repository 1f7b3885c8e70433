// The deck editor (mode 0x0400): the list of the player's three decks with
// their colour counts, renaming a deck on the shared keyboard, and the editor
// that exchanges the cards of one deck for owned spares and sorts it. It
// returns to the mode it came from with the same argument.
#pragma once

#include <cstdint>

#include "engine/card_drawer.h"
#include "engine/sprite.h"
#include "engine/task.h"
#include "shared/menu_kit.h"
#include "shared/name_entry.h"

enum {
    CRDDEK_SHEET_FILE = 1598,
    CRDDEK_ARCHIVE_FILE = 1602,
    CRDDEK_KEYS_FILE = 1905,
    CRDDEK_NAME_BASE = 22,
    CRDDEK_CARD_TEXT_BASE = 29,
    CRDDEK_TEXT_BASE = 50,
    CRDDEK_KEY_TEXT_BASE = 134,
    CRDDEK_DECKS = 3,
    CRDDEK_PLACES = 40,
    CRDDEK_COLOURS = 6,
    CRDDEK_COLUMNS = 9,
    CRDDEK_LINES = 8,
    CRDDEK_CARDS_MAX = 1024,
    CRDDEK_NAME_LENGTH = 10,
    CRDDEK_PANEL_FRAMES = 10,
    CRDDEK_CLOSE_FRAMES = 10,
    CRDDEK_BACKDROP_WRAP = 95,
    // Substates the tests and the harness look at.
    CRDDEK_CHOOSING_DECK = 4,
    CRDDEK_CHOOSING_OPTION = 13,
    CRDDEK_CHOOSING_PLACE = 5,
    CRDDEK_CHOOSING_CARD = 24,
    CRDDEK_REFUSED = 62,
};

enum : uint16_t {
    CRDDEK_UP = 1u << 4,
    CRDDEK_RIGHT = 1u << 5,
    CRDDEK_DOWN = 1u << 6,
    CRDDEK_LEFT = 1u << 7,
    CRDDEK_L1 = 1u << 10,
    CRDDEK_R1 = 1u << 11,
    CRDDEK_TRIANGLE = 1u << 12,
    CRDDEK_CONFIRM = 1u << 13,
    CRDDEK_CANCEL = 1u << 14,
};

struct DeckScreen {
    Task task;
    int32_t layer;
    int32_t depth;
    int32_t scroll;  // 0-95
    int32_t tick;
    int32_t deck;  // 0-2
    int32_t chosen;
    int32_t cursorFrame;  // 0-15
    int32_t cursorTime;
    int32_t renaming;  // 0 edit the cards, 1 rename
    int32_t kinds[CRDDEK_DECKS][CRDDEK_COLOURS];
    PanelAnim panels[3];     // title, options, deck highlight
    PanelAnim rowPanels[3];  // one per deck row
    void (*countKinds)(DeckScreen* screen);
};
// A deck row is its name and its six colour counts.
enum { CRDDEK_ROW_WINDOWS = 1 + CRDDEK_COLOURS };
enum {
    CRDDEK_SCREEN_CHILD,
    CRDDEK_SCREEN_TITLE,
    CRDDEK_SCREEN_ROWS,
    CRDDEK_SCREEN_OPTIONS = CRDDEK_SCREEN_ROWS + (int)CRDDEK_DECKS * (int)CRDDEK_ROW_WINDOWS,
    CRDDEK_SCREEN_CURSOR = CRDDEK_SCREEN_OPTIONS + 2,
    CRDDEK_SCREEN_FADER,
    CRDDEK_SCREEN_CHILDREN,
};

struct DeckEditor {
    Task task;
    DeckScreen* screen;
    int32_t layer;
    int32_t depth;
    int32_t deck;
    int32_t column;  // 0-8
    int32_t row;     // 0-4; row 4 has columns 0-3 only
    int32_t cursorFrame;  // 0-5
    int32_t cursorTime;
    int32_t cursorShown;
    int32_t listCursor;  // 0-7
    int32_t listTop;
    int32_t listCount;
    int32_t arrowsShown;
    int32_t arrowTime;
    int16_t list[CRDDEK_CARDS_MAX];  // offered card numbers, ascending, 0 after the last
    int8_t owned[CRDDEK_CARDS_MAX];  // spare copies: owned less those in the edited deck
    int32_t infoShown;
    int32_t blinkTime;  // 0-120
    PanelAnim panels[5];  // deck, details, list, list card, message
};
enum {
    CRDDEK_WIN_TITLE,
    CRDDEK_WIN_HINT,
    CRDDEK_WIN_DECK_NAME,
    CRDDEK_WIN_KINDS,
    CRDDEK_WIN_CARD_NAME = CRDDEK_WIN_KINDS + (int)CRDDEK_COLOURS,
    CRDDEK_WIN_POINTS_LABEL,
    CRDDEK_WIN_POINTS,
    CRDDEK_WIN_AP_LABEL,
    CRDDEK_WIN_AP,
    CRDDEK_WIN_HP_LABEL,
    CRDDEK_WIN_HP,
    CRDDEK_WIN_EFFECT,
    CRDDEK_WIN_LIST_CARD_NAME,
    CRDDEK_WIN_LIST_POINTS_LABEL,
    CRDDEK_WIN_LIST_POINTS,
    CRDDEK_WIN_LIST_AP_LABEL,
    CRDDEK_WIN_LIST_AP,
    CRDDEK_WIN_LIST_HP_LABEL,
    CRDDEK_WIN_LIST_HP,
    CRDDEK_WIN_LIST_EFFECT,
    CRDDEK_WIN_LINES,  // name, label, count per line
    CRDDEK_WIN_CURSOR = CRDDEK_WIN_LINES + 3 * (int)CRDDEK_LINES,
    CRDDEK_WIN_MESSAGE,
    CRDDEK_WIN_CARDS,
    CRDDEK_WIN_SCROLL_BAR,
    CRDDEK_EDITOR_CHILDREN,
};

struct DeckCards {
    Task task;
    DeckEditor* editor;
    int32_t layer;
    int32_t depth;
    int32_t count;  // pictures loaded, 0-40
};

struct DeckEditorFuncs {
    void (*loadFiles)();
    int32_t (*filesLoading)();
    void (*startFade)(PanelAnim* anim, int32_t opening);
    int32_t (*updateFade)(PanelAnim* anim);
    void (*startLerp)(MenuLerp* lerp, int32_t from, int32_t to, int32_t frames);
    int32_t (*updateLerp)(MenuLerp* lerp);
};

extern DeckEditorFuncs STCRDDEK_funcs;
extern const MenuKitCopy STCRDDEK_kit;
extern const int32_t STCRDDEK_cursorCluts[6];

Task* STCRDDEK_start();
void STCRDDEK_updateScene(Task* task, Task** children);
void STCRDDEK_loadFiles();
int32_t STCRDDEK_filesLoading();

Task* STCRDDEK_createScreen();
void STCRDDEK_updateScreen(Task* task, Task** children);
void STCRDDEK_countCardKinds(DeckScreen* screen);
void STCRDDEK_showDeckRow(DeckScreen* screen, Task** children, int32_t deck, int32_t show);

DeckEditor* STCRDDEK_createEditor(DeckScreen* screen, int32_t deck);
void STCRDDEK_updateEditor(Task* task, Task** children);
void STCRDDEK_buildCardList(DeckEditor* editor);
void STCRDDEK_sortDeck(DeckEditor* editor);
DeckCards* STCRDDEK_createDeckCards(DeckEditor* editor);
void STCRDDEK_updateDeckCards(Task* task, Task** children);

// The name and key-group windows' style and its rows, derived from the font.
extern Glyph STCRDDEK_nameGlyphs[FONT_GLYPH_ROWS];
extern Glyph STCRDDEK_nameIcons[FONT_ICON_ROWS];
extern TextStyle STCRDDEK_nameStyle;
NameEntry* STCRDDEK_createNameEntry(const char* name);
void STCRDDEK_updateNameEntry(Task* task, Task** children);

const uint8_t* deckSheet();
SpriteDrawer* deckDrawer(int32_t depth);
// The card drawer bound for the deck's cells, on layer 4096 at `depth`.
CardDrawer* deckCards(int32_t depth);
// Card number `card`'s record through the card drawer (now current for
// getKind); null for a number outside the cards or a record not readable.
const CardImage* deckCard(int32_t card);
// A card's colour 1-6, 0 when it has none readable.
int32_t deckCardColour(int32_t card);
