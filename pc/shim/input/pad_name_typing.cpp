// The name drive's typing: a name of capital letters typed key by key on the
// naming screen's own keyboard (the arrows to a key, cross on it, the
// cursor keys and erase for what stands there already), as a player types
// it; nothing is written into the name but through the keys.
#include "pc/pad_name_typing.h"

#include <cstring>

namespace {

enum : uint16_t {
    KEY_UP = 0x0010,
    KEY_DOWN = 0x0040,
    KEY_LEFT = 0x0080,
    KEY_RIGHT = 0x0020,
    KEY_CROSS = 0x4000,
    KEY_TRIANGLE = 0x1000,  // the keyboard's cancel erases the character at its cursor
    KEY_R1 = 0x0800,
};

bool findKey(const NameEditor* e, uint8_t code, int* row, int* column) {
    const KeyPage& page = e->keyboard.pages[e->page];
    for (int r = 0; r < NAME_KEY_ROWS; r++)
        for (int c = 0; c < NAME_KEY_COLUMNS; c++)
            if (page.cells[r][c].kind == 1 && page.cells[r][c].code == code) {
                *row = r, *column = c;
                return true;
            }
    return false;
}

// One press toward the key that starts at (row, column), cross once on it.
uint16_t toKey(const NameEditor* e, int row, int column, const char* onIt, const char** why) {
    const KeyPage& page = e->keyboard.pages[e->page];
    // A wide key's further cells count as its first.
    const int8_t kind = page.cells[e->row][e->column].kind;
    const int at = e->column + (kind < 0 ? kind : 0);
    if (e->row == row && at == column) {
        *why = onIt;
        return KEY_CROSS;
    }
    if (at != column && (e->row == row || page.cells[e->row][column].kind == 1)) {
        *why = "left or right toward the key";
        return column < at ? KEY_LEFT : KEY_RIGHT;
    }
    *why = "up or down toward the key's row";
    return row < e->row ? KEY_UP : KEY_DOWN;
}

}  // namespace

uint8_t padNameLetterCode(char letter) {
    // The capitals' first code in the game's text (the Western key page's).
    enum { CAPITAL_A = 0x0E };
    return (uint8_t)(CAPITAL_A + (letter - 'A'));
}

uint16_t padNameTypeKey(const NameEditor* e, const char* name, const char** why, const char** fault) {
    *why = *fault = nullptr;
    const size_t want = strlen(name);
    if (want > (size_t)e->maxLength) {
        *fault = "the key script's name is longer than the keyboard's name";
        return 0;
    }
    // The name the keyboard must come to, in its own characters.
    uint8_t codes[NAME_ENTRY_CHARS + 1] = {};
    for (size_t i = 0; i < want; i++) codes[i] = padNameLetterCode(name[i]);
    NameEditor target;
    nameEditorInit(&target, e->maxLength, e->language);
    nameEditorSetName(&target, codes, (int32_t)want);
    int p = 0;
    while (p < e->maxLength && e->name[p] == target.name[p]) p++;
    if (p == e->maxLength) return 0;
    // The first character that differs: the cursor goes there, then the
    // letter is typed over it or, past the name, erased.
    if (e->cursor != p)
        return toKey(e, NAME_END_ROW, p < e->cursor ? 10 : 11, "cross on a cursor key moves the name's cursor", why);
    if ((size_t)p >= want) {
        *why = "triangle erases a character past the name";
        return KEY_TRIANGLE;
    }
    int row = 0, column = 0;
    if (!findKey(e, codes[p], &row, &column)) {
        if (e->keyboard.pageCount > 1) {
            *why = "R1 turns to the next key page";
            return KEY_R1;
        }
        *fault = "the keyboard has no key for a letter of the name";
        return 0;
    }
    return toKey(e, row, column, "cross types the letter", why);
}
