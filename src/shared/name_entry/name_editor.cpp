// The keyboard's editing rules: moving the key cursor over the cells (wide
// keys are one stop), typing, erasing and accepting the name, and the name's
// conversion between game text and the two-byte characters it is kept in.
#include <cstring>

#include "engine/text.h"
#include "shared/name_entry.h"

namespace {

// Conversion room: every game-text byte becomes at most two bytes.
enum { CONVERT_ROOM = 2 * NAME_ENTRY_CHARS * 2 + 2 };

bool isBlank(uint16_t c) { return c == NAME_BLANK; }

uint16_t charAt(const uint8_t* bytes) {
    uint16_t c;
    memcpy(&c, bytes, sizeof c);
    return c;
}

// Nothing is checked here: page, column and row must already be in range, which the wrapping moves
// ensure.
const NameKey& cellAt(const NameEditor* e, int32_t column, int32_t row) {
    return e->keyboard.pages[e->page].cells[row][column];
}

bool button(uint32_t bits, int32_t logical) { return (bits >> logical) & 1; }

// Adding n before the second remainder handles negative steps: wrap(-1, 7) is 6, where a plain %
// would give -1.
int32_t wrap(int32_t v, int32_t n) { return (v % n + n) % n; }

// The Shift-JIS code of a game character, lead byte first in memory; the
// blank when the font has no such character.
uint16_t keyChar(uint8_t code) {
    for (int i = 4; i < FONT_GLYPH_MAP_ROWS && FONT_GLYPH_MAP[i].code != 0xFFFF; i++)
        if (FONT_GLYPH_MAP[i].index == code) {
            const uint8_t bytes[2] = {uint8_t(FONT_GLYPH_MAP[i].code >> 8), uint8_t(FONT_GLYPH_MAP[i].code)};
            return charAt(bytes);
        }
    return NAME_BLANK;
}

// A negative kind is the distance back to the key's first cell: column 12 of the erase key holds
// -2 and leads to column 10.
void toKeyStart(NameEditor* e) {
    int8_t kind = cellAt(e, e->column, e->row).kind;
    if (kind < 0) e->column += kind;
}

// Stops only on a key's first cell, passing empty cells and the rest of wide keys. If the row has
// no other key, the full turn ends where it began.
void stepColumn(NameEditor* e, int32_t step) {
    for (int i = 0; i < NAME_KEY_COLUMNS; i++) {
        e->column = wrap(e->column + step, NAME_KEY_COLUMNS);
        if (cellAt(e, e->column, e->row).kind == 1) return;
    }
}

// Any cell that is not empty will do, even the middle of a wide key. The column is kept, so moving
// on through wide keys does not drift sideways.
void stepRow(NameEditor* e, int32_t step) {
    for (int i = 0; i < NAME_KEY_ROWS; i++) {
        e->row = wrap(e->row + step, NAME_KEY_ROWS);
        if (cellAt(e, e->column, e->row).kind != 0) return;
    }
}

void erase(NameEditor* e) {
    // On a blank the cursor steps back first, so repeated erasing eats the name leftwards: with AB
    // and the cursor after B, the first press removes B and the second A.
    if (isBlank(e->name[e->cursor]) && e->cursor > 0) e->cursor--;
    e->name[e->cursor] = NAME_BLANK;
    e->nameChanged = 1;
}

int32_t lastPosition(const NameEditor* e) { return e->maxLength - 1; }

void changePage(NameEditor* e, int32_t step) {
    e->page = wrap(e->page + step, e->keyboard.pageCount);
    e->sound = MENU_SOUND_MOVE;
    e->pageChanged = 1;
    if (e->language != 0) return;
    // Keep the key cursor on a key of the new page.
    if (e->page < 2) {
        // Kana pages are searched leftwards for the first cell of a key, which also takes the
        // cursor out of the middle of a wide key.
        for (int i = 0; i < NAME_KEY_COLUMNS && cellAt(e, e->column, e->row).kind != 1; i++)
            e->column = wrap(e->column - 1, NAME_KEY_COLUMNS);
    } else {
        // The Western page is searched upwards instead: from row 6, column 3, rows 6 and 5 are
        // empty there, so the cursor stops in row 4.
        for (int i = 0; i < NAME_KEY_ROWS && cellAt(e, e->column, e->row).kind == 0; i++)
            e->row = wrap(e->row - 1, NAME_KEY_ROWS);
    }
}

int32_t pressKey(NameEditor* e) {
    toKeyStart(e);
    e->sound = MENU_SOUND_CONFIRM;
    switch (nameEditorKey(e)) {
        case NAME_KEY_ERASE: erase(e); break;
        case NAME_KEY_SPACE:
            e->name[e->cursor] = NAME_BLANK;
            if (e->cursor < lastPosition(e)) e->cursor++;
            e->nameChanged = 1;
            break;
        case NAME_KEY_LEFT:
            if (e->cursor > 0) e->cursor--;
            break;
        case NAME_KEY_RIGHT:
            if (e->cursor < lastPosition(e)) e->cursor++;
            break;
        case NAME_KEY_END:
            // The name is accepted once one character is neither blank nor 0; a name of spaces
            // alone is reported as empty.
            for (int32_t i = 0; i < e->maxLength; i++)
                if (!isBlank(e->name[i]) && e->name[i] != 0) return NAME_ENTRY_ACCEPTED;
            return NAME_ENTRY_EMPTY_NAME;
        default:
            e->name[e->cursor] = keyChar(cellAt(e, e->column, e->row).code);
            e->nameChanged = 1;
            if (e->cursor < lastPosition(e)) {
                e->cursor++;
            } else {
                // After the last position is typed the key cursor jumps to the end key, so another
                // confirm finishes the name. The name cursor stays, and typing again would replace
                // that last character.
                e->column = NAME_END_COLUMN;
                e->row = NAME_END_ROW;
            }
            break;
    }
    return NAME_ENTRY_INPUT;
}

}  // namespace

void nameEditorInit(NameEditor* e, int32_t maxLength, int32_t language) {
    memset(e, 0, sizeof *e);
    // Held between 1 and NAME_ENTRY_CHARS, so lastPosition is never negative and never outside the
    // name.
    e->maxLength = maxLength < 1 ? 1 : maxLength > NAME_ENTRY_CHARS ? int32_t(NAME_ENTRY_CHARS) : maxLength;
    e->language = language;
    e->keyboard = nameKeyboardFor(language);
    for (uint16_t& c : e->name) c = NAME_BLANK;
}

void nameEditorSetName(NameEditor* e, const uint8_t* text, int32_t size) {
    // One byte more than can be copied, so the text keeps its closing zero even when the input
    // fills the room.
    uint8_t game[NAME_ENTRY_CHARS * 2 + 1] = {};
    int32_t n = size < NAME_ENTRY_CHARS * 2 ? size : NAME_ENTRY_CHARS * 2;
    for (int32_t i = 0; i < n && text[i]; i++) game[i] = text[i];
    uint8_t wide[CONVERT_ROOM] = {};
    convertText(wide, game, 0);
    int32_t len = int32_t(strnlen(reinterpret_cast<const char*>(wide), sizeof wide)) / 2;
    // Positions past the converted text become blank, and characters beyond maxLength are dropped.
    for (int32_t i = 0; i < e->maxLength; i++) e->name[i] = i < len ? charAt(wide + 2 * i) : uint16_t(NAME_BLANK);
}

// Blanks are cut at both ends but kept inside the name. The output is zeroed first, so a shorter
// result is padded with zeros up to size.
void nameEditorGetName(const NameEditor* e, uint8_t* out, int32_t size) {
    memset(out, 0, size_t(size));
    int32_t end = e->maxLength;
    while (end > 0 && isBlank(e->name[end - 1])) end--;
    int32_t start = 0;
    while (start < end && isBlank(e->name[start])) start++;
    uint8_t wide[CONVERT_ROOM] = {};
    memcpy(wide, e->name + start, size_t(end - start) * 2);
    uint8_t game[CONVERT_ROOM] = {};
    convertText(game, wide, 1);
    // One byte is kept for the end of the string.
    size_t n = strnlen(reinterpret_cast<const char*>(game), sizeof game);
    if (size > 0) memcpy(out, game, n < size_t(size - 1) ? n : size_t(size - 1));
}

void nameEditorPlaceCursor(NameEditor* e) {
    int32_t last = -1;
    for (int32_t i = 0; i < e->maxLength; i++)
        if (!isBlank(e->name[i])) last = i;
    // The cursor goes just after the last character, or onto it when the name is full: with room
    // for five, three characters give 3 and five give 4. An empty name gives 0.
    e->cursor = last + 1 > lastPosition(e) ? lastPosition(e) : last + 1;
}

// Numbers a key by its first cell without moving the cursor, so all cells of a wide key give the
// same number.
int32_t nameEditorKey(const NameEditor* e) {
    int8_t kind = cellAt(e, e->column, e->row).kind;
    return e->row * NAME_KEY_COLUMNS + e->column + (kind < 0 ? kind : 0);
}

int32_t nameEditorInput(NameEditor* e, const NameButtons* b) {
    // These results describe a single call, so the caller has to read them before the next one.
    e->sound = 0;
    e->nameChanged = 0;
    e->pageChanged = 0;
    // Start takes the whole frame: it moves to the end key without pressing it, and other buttons
    // are ignored.
    if (button(b->pressed, NAME_BUTTON_START)) {
        e->sound = MENU_SOUND_MOVE;
        e->column = NAME_END_COLUMN;
        e->row = NAME_END_ROW;
        return NAME_ENTRY_INPUT;
    }
    if (e->keyboard.pageCount > 1) {
        // A shoulder button is ignored while the opposite one is held, so pressing both does not
        // flip the page.
        if (button(b->pressed, NAME_BUTTON_L1) && !button(b->held, NAME_BUTTON_R1))
            changePage(e, -1);
        else if (button(b->pressed, NAME_BUTTON_R1) && !button(b->held, NAME_BUTTON_L1))
            changePage(e, 1);
    }
    int32_t across = button(b->repeated, NAME_BUTTON_LEFT) ? -1 : button(b->repeated, NAME_BUTTON_RIGHT) ? 1 : 0;
    if (across) {
        // Without this, a step left from inside a wide key would only reach that key's own first
        // cell.
        toKeyStart(e);
        stepColumn(e, across);
        e->sound = MENU_SOUND_MOVE;
    }
    int32_t down = button(b->repeated, NAME_BUTTON_UP) ? -1 : button(b->repeated, NAME_BUTTON_DOWN) ? 1 : 0;
    if (down) {
        stepRow(e, down);
        e->sound = MENU_SOUND_MOVE;
    }
    // Handled after the moves, so it presses the key reached in this same frame; it also wins over
    // cancel.
    if (button(b->pressed, NAME_BUTTON_CONFIRM)) return pressKey(e);
    if (button(b->pressed, NAME_BUTTON_CANCEL)) {
        e->sound = MENU_SOUND_CANCEL;
        erase(e);
    }
    return NAME_ENTRY_INPUT;
}
