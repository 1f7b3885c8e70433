// The shared keyboard's editing rules over a synthetic font code map.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/text.h"
#include "shared/name_entry.h"

namespace {

// Gives game characters 4 to 233 the two-byte codes 0x8200 + character, so
// text converts both ways; the map is put back afterwards.
struct SyntheticFont : ::testing::Test {
    GlyphMap saved[FONT_GLYPH_MAP_ROWS];
    void SetUp() override {
        memcpy(saved, FONT_GLYPH_MAP, sizeof saved);
        for (int i = 4; i < FONT_GLYPH_MAP_ROWS - 1; i++) FONT_GLYPH_MAP[i] = {uint16_t(0x8200 + i), uint8_t(i), 0};
        FONT_GLYPH_MAP[FONT_GLYPH_MAP_ROWS - 1].code = 0xFFFF;
    }
    void TearDown() override { memcpy(FONT_GLYPH_MAP, saved, sizeof saved); }
};

uint32_t bit(int32_t b) { return 1u << b; }

void press(NameEditor* e, int32_t b, int32_t times = 1, int32_t* substate = nullptr) {
    for (int i = 0; i < times; i++) {
        NameButtons nb = {bit(b), bit(b), bit(b)};
        int32_t s = nameEditorInput(e, &nb);
        if (substate) *substate = s;
    }
}

// Moves the key cursor onto a cell and presses confirm.
int32_t typeAt(NameEditor* e, int32_t column, int32_t row) {
    e->column = column;
    e->row = row;
    NameButtons nb = {bit(NAME_BUTTON_CONFIRM), bit(NAME_BUTTON_CONFIRM), 0};
    return nameEditorInput(e, &nb);
}

uint16_t wide(uint8_t code) {
    const uint8_t b[2] = {0x82, code};
    uint16_t c;
    memcpy(&c, b, 2);
    return c;
}

const uint8_t K = 0x0E + 10, L = 0x0E + 11, M = 0x0E + 12;

TEST(NameKeyboard, PagesHoldTheirKeys) {
    const KeyPage& w = NAME_KEYS_WESTERN;
    EXPECT_EQ(0x0E, w.cells[0][0].code);         // A
    EXPECT_EQ(0x27, w.cells[5][0].code);         // Z
    EXPECT_EQ(0, w.cells[5][1].kind);
    EXPECT_EQ(0x41, w.cells[5][5].code);         // z
    EXPECT_EQ(0x0D, w.cells[1][14].code);        // 9
    EXPECT_EQ(0xE7, w.cells[2][14].code);
    EXPECT_EQ(0, w.cells[3][10].kind);
    EXPECT_EQ(-4, w.cells[4][14].kind);
    EXPECT_EQ(-1, w.cells[6][12].kind);
    EXPECT_EQ(1, w.cells[6][13].kind);
    EXPECT_EQ(0x7E, NAME_KEYS_KANA[0].cells[0][14].code);
    EXPECT_EQ(0, NAME_KEYS_KANA[0].cells[2][14].kind);
    EXPECT_EQ(0, NAME_KEYS_KANA[1].cells[0][6].kind);
    EXPECT_EQ(0xE4, NAME_KEYS_KANA[1].cells[2][14].code);
    EXPECT_EQ(0xCE, NAME_KEYS_KANA[1].cells[6][9].code);
    EXPECT_EQ(1, NAME_KEYS_KANA[1].cells[6][10].kind);
    EXPECT_EQ(3, nameKeyboardFor(0).pageCount);
    EXPECT_EQ(1, nameKeyboardFor(2).pageCount);
    EXPECT_EQ(2, nameKeyboardFor(0).tabTexts[0].texts[0]);
    EXPECT_EQ(8, nameKeyboardFor(1).tabTexts[0].texts[0]);
}

TEST_F(SyntheticFont, TypingEraseAndCancel) {
    NameEditor e;
    nameEditorInit(&e, 8, 2);
    typeAt(&e, 0, 2);  // K
    typeAt(&e, 1, 2);  // L
    typeAt(&e, 2, 2);  // M
    EXPECT_EQ(3, e.cursor);
    EXPECT_EQ(wide(M), e.name[2]);
    typeAt(&e, 12, 4);  // erase, from its third cell
    EXPECT_EQ(2, e.cursor);
    EXPECT_EQ(NAME_BLANK, e.name[2]);
    EXPECT_EQ(MENU_SOUND_CONFIRM, e.sound);
    press(&e, NAME_BUTTON_CANCEL);
    EXPECT_EQ(1, e.cursor);
    EXPECT_EQ(NAME_BLANK, e.name[1]);
    EXPECT_EQ(wide(K), e.name[0]);
    EXPECT_EQ(MENU_SOUND_CANCEL, e.sound);
    typeAt(&e, 10, 5);  // space
    EXPECT_EQ(2, e.cursor);
    typeAt(&e, 10, 6);  // cursor left
    typeAt(&e, 10, 6);
    typeAt(&e, 10, 6);
    EXPECT_EQ(0, e.cursor);
    typeAt(&e, 12, 6);  // cursor right, from its second cell
    EXPECT_EQ(1, e.cursor);
}

TEST_F(SyntheticFont, EighthLetterJumpsToEndAndEndAccepts) {
    NameEditor e;
    nameEditorInit(&e, 8, 2);
    int32_t substate = typeAt(&e, 13, 6);  // end on an empty name
    EXPECT_EQ(NAME_ENTRY_EMPTY_NAME, substate);
    for (int i = 0; i < 8; i++) typeAt(&e, 0, 0);
    EXPECT_EQ(7, e.cursor);
    EXPECT_EQ(NAME_END_COLUMN, e.column);
    EXPECT_EQ(NAME_END_ROW, e.row);
    typeAt(&e, 1, 0);  // a ninth letter replaces the eighth
    EXPECT_EQ(wide(0x0F), e.name[7]);
    EXPECT_EQ(7, e.cursor);
    EXPECT_EQ(NAME_ENTRY_ACCEPTED, typeAt(&e, 14, 6));
    nameEditorPlaceCursor(&e);
    EXPECT_EQ(7, e.cursor);
}

TEST_F(SyntheticFont, CursorMovesWrapAndSkip) {
    NameEditor e;
    nameEditorInit(&e, 8, 2);
    struct Case {
        int32_t column, row, button, toColumn, toRow, key;
    } cases[] = {
        {14, 0, NAME_BUTTON_RIGHT, 0, 0, 0},           // wraps to A
        {12, 4, NAME_BUTTON_RIGHT, 0, 4, 60},          // off the erase key to U
        {14, 4, NAME_BUTTON_RIGHT, 0, 4, 60},
        {0, 4, NAME_BUTTON_LEFT, 10, 4, NAME_KEY_ERASE},
        {12, 5, NAME_BUTTON_DOWN, 12, 6, NAME_KEY_RIGHT},  // further cell allowed
        {1, 4, NAME_BUTTON_DOWN, 1, 0, 1},             // over the empty cells, wrapping
        {0, 0, NAME_BUTTON_UP, 0, 5, 75},              // wraps up to Z
        {11, 6, NAME_BUTTON_LEFT, 10, 6, NAME_KEY_LEFT},
        {13, 6, NAME_BUTTON_RIGHT, 10, 6, NAME_KEY_LEFT},  // off the end key, wrapping
        {14, 6, NAME_BUTTON_RIGHT, 10, 6, NAME_KEY_LEFT},
        {12, 0, NAME_BUTTON_UP, 12, 6, NAME_KEY_RIGHT},   // onto the cursor-right key's second cell
        {1, 0, NAME_BUTTON_START, NAME_END_COLUMN, NAME_END_ROW, NAME_KEY_END},
    };
    for (const Case& c : cases) {
        e.column = c.column;
        e.row = c.row;
        press(&e, c.button);
        EXPECT_EQ(c.toColumn, e.column) << c.column << "," << c.row << " button " << c.button;
        EXPECT_EQ(c.toRow, e.row) << c.column << "," << c.row << " button " << c.button;
        EXPECT_EQ(c.key, nameEditorKey(&e));
        EXPECT_EQ(MENU_SOUND_MOVE, e.sound);
    }
}

TEST_F(SyntheticFont, JapanesePagesTurnWithL1AndR1) {
    NameEditor e;
    nameEditorInit(&e, 5, 0);
    EXPECT_EQ(5, e.maxLength);
    e.column = 14;
    e.row = 3;
    NameButtons both = {bit(NAME_BUTTON_R1), bit(NAME_BUTTON_R1), bit(NAME_BUTTON_R1) | bit(NAME_BUTTON_L1)};
    nameEditorInput(&e, &both);
    EXPECT_EQ(0, e.page);  // both shoulders held: no turn
    press(&e, NAME_BUTTON_R1);
    EXPECT_EQ(1, e.page);  // a kana page: moved left onto a key
    EXPECT_EQ(9, e.column);
    e.column = 14;
    press(&e, NAME_BUTTON_R1);
    EXPECT_EQ(2, e.page);  // the Western page: moved up off the empty cell
    EXPECT_EQ(2, e.row);
    EXPECT_EQ(14, e.column);
    press(&e, NAME_BUTTON_R1);  // wraps to page 0, whose (14, 2) is empty
    EXPECT_EQ(0, e.page);
    EXPECT_EQ(13, e.column);
    EXPECT_EQ(1, e.pageChanged);
    press(&e, NAME_BUTTON_L1);
    EXPECT_EQ(2, e.page);
    NameEditor west;
    nameEditorInit(&west, 8, 2);
    press(&west, NAME_BUTTON_R1);
    EXPECT_EQ(0, west.page);
    EXPECT_EQ(0, west.pageChanged);
}

TEST_F(SyntheticFont, NameInAndOut) {
    NameEditor e;
    nameEditorInit(&e, 8, 2);
    const uint8_t klm[] = {K, L, M, 0};
    nameEditorSetName(&e, klm, sizeof klm);
    EXPECT_EQ(wide(M), e.name[2]);
    for (int i = 3; i < 8; i++) EXPECT_EQ(NAME_BLANK, e.name[i]);
    uint8_t out[24];
    memset(out, 0xAA, sizeof out);
    nameEditorGetName(&e, out, sizeof out);
    EXPECT_EQ(0, memcmp(out, klm, 4));
    for (int i = 3; i < 24; i++) EXPECT_EQ(0, out[i]);
    nameEditorPlaceCursor(&e);
    EXPECT_EQ(3, e.cursor);

    // Leading blanks go; a name longer than the entry is cut to its length;
    // text without an end is read within its size.
    e.name[0] = NAME_BLANK;
    nameEditorGetName(&e, out, sizeof out);
    EXPECT_EQ(L, out[0]);
    EXPECT_EQ(M, out[1]);
    EXPECT_EQ(0, out[2]);
    // A blank between letters stays in the name, as the game's blank icon.
    const GlyphMap blankRow = FONT_ICON_MAP[1];
    FONT_ICON_MAP[1] = {0x8140, 1, 0};
    e.name[0] = NAME_BLANK, e.name[1] = wide(K), e.name[2] = NAME_BLANK, e.name[3] = wide(L);
    nameEditorGetName(&e, out, sizeof out);
    FONT_ICON_MAP[1] = blankRow;
    const uint8_t spaced[] = {K, 1, 1, L, 0};
    EXPECT_EQ(0, memcmp(out, spaced, sizeof spaced));
    uint8_t longName[24];
    memset(longName, K, sizeof longName);
    nameEditorSetName(&e, longName, sizeof longName);
    nameEditorGetName(&e, out, sizeof out);
    EXPECT_EQ(8u, strlen(reinterpret_cast<char*>(out)));
    nameEditorGetName(&e, out, 4);
    EXPECT_EQ(3u, strlen(reinterpret_cast<char*>(out)));
    for (uint16_t& c : e.name) c = NAME_BLANK;
    nameEditorPlaceCursor(&e);
    EXPECT_EQ(0, e.cursor);
}

}  // namespace
