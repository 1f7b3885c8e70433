// The keyboard's pages: the Western page of letters, numerals and marks, and
// the two kana pages of the Japanese keyboard, each with the same five wide
// keys (erase, space, cursor left, cursor right, end) in its lower right.
#include "shared/name_entry.h"

namespace {

constexpr int hexDigit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// Fills row `r` from a line of two-letter hex codes; ".." leaves a cell empty
// and the line may stop early.
constexpr void fillRow(KeyPage& p, int r, const char* line) {
    for (int c = 0; c < NAME_KEY_COLUMNS && line[0]; c++) {
        if (line[0] != '.') p.cells[r][c] = {1, uint8_t(hexDigit(line[0]) * 16 + hexDigit(line[1]))};
        line += line[2] ? 3 : 2;
    }
}

constexpr void wideKey(KeyPage& p, int r, int c, int width) {
    for (int k = 0; k < width; k++) p.cells[r][c + k] = {int8_t(k ? -k : 1), 0};
}

constexpr void wideKeys(KeyPage& p) {
    wideKey(p, 4, 10, 5);  // erase
    wideKey(p, 5, 10, 5);  // space
    wideKey(p, 6, 10, 1);  // cursor left
    wideKey(p, 6, 11, 2);  // cursor right
    wideKey(p, 6, 13, 2);  // end
}

constexpr KeyPage westernPage() {
    KeyPage p{};
    // Numerals start at 0x04, capitals at 0x0E, small letters at 0x28.
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 5 && r * 5 + c < 26; c++) {
            p.cells[r][c] = {1, uint8_t(0x0E + r * 5 + c)};
            p.cells[r][5 + c] = {1, uint8_t(0x28 + r * 5 + c)};
        }
    for (int c = 0; c < 5; c++) {
        p.cells[0][10 + c] = {1, uint8_t(0x04 + c)};
        p.cells[1][10 + c] = {1, uint8_t(0x09 + c)};
    }
    fillRow(p, 2, ".. .. .. .. .. .. .. .. .. .. E8 E9 E5 E6 E7");
    wideKeys(p);
    return p;
}

constexpr KeyPage kanaPage(const char* const (&rows)[NAME_KEY_ROWS]) {
    KeyPage p{};
    for (int r = 0; r < NAME_KEY_ROWS; r++) fillRow(p, r, rows[r]);
    wideKeys(p);
    return p;
}

constexpr const char* KANA0[NAME_KEY_ROWS] = {
    "43 45 47 49 4B 85 .. 87 .. 89 72 75 78 7B 7E", "4C 4E 50 52 54 8A 8B 8C 8D 8E 42 44 46 48 4A",
    "56 58 5A 5C 5E 90 .. 91 .. 92 84 86 88 64 ..", "60 62 65 67 69 4D 4F 51 53 55",
    "6B 6C 6D 6E 6F 57 59 5B 5D 5F",                "70 73 76 79 7C 61 63 66 68 6A",
    "7F 80 81 82 83 71 74 77 7A 7D",
};

constexpr const char* KANA1[NAME_KEY_ROWS] = {
    "94 96 98 9A 9C D6 .. D8 .. DA C3 C6 C9 CC CF", "9D 9F A1 A3 A5 DB DC DD DE DF 93 95 97 99 9B",
    "A7 A9 AB AD AF E1 .. E2 .. E3 D5 D7 D9 B5 E4", "B1 B3 B6 B8 BA 9E A0 A2 A4 A6",
    "BC BD BE BF C0 A8 AA AC AE B0",                "C1 C4 C7 CA CD B2 B4 B7 B9 BB",
    "D0 D1 D2 D3 D4 C2 C5 C8 CB CE",
};

// The Japanese keyboard's pages in order: two kana pages, then the Western.
const KeyPage PAGES_JP[3] = {kanaPage(KANA0), kanaPage(KANA1), westernPage()};

}  // namespace

const KeyPage NAME_KEYS_WESTERN = westernPage();
const KeyPage NAME_KEYS_KANA[2] = {kanaPage(KANA0), kanaPage(KANA1)};
const KeyTabs NAME_TABS_WESTERN[1] = {{{8, 9, 10}}};
const KeyTabs NAME_TABS_JP[3] = {{{2, 3, 4}}, {{5, 6, 7}}, {{8, 9, 10}}};

NameKeyboard nameKeyboardFor(int32_t language) {
    if (language == 0) return {3, NAME_TABS_JP, PAGES_JP};
    return {1, NAME_TABS_WESTERN, &NAME_KEYS_WESTERN};
}
