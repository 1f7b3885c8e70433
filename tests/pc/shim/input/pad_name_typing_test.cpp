// The name drive's typing played against the keyboard's own editing rules:
// each press the drive asks for goes through the editor as the screen's
// update would take it, until the drive says the name stands.
#include "pc/pad_name_typing.h"

#include "engine/text.h"
#include "fixtures/text/font_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The pad's raw bits as the keyboard's logical buttons.
uint32_t logical(uint16_t raw) {
    switch (raw) {
    case 0x0010: return 1u << NAME_BUTTON_UP;
    case 0x0040: return 1u << NAME_BUTTON_DOWN;
    case 0x0080: return 1u << NAME_BUTTON_LEFT;
    case 0x0020: return 1u << NAME_BUTTON_RIGHT;
    case 0x4000: return 1u << NAME_BUTTON_CONFIRM;
    case 0x1000: return 1u << NAME_BUTTON_CANCEL;
    case 0x0800: return 1u << NAME_BUTTON_R1;
    default: return 0;
    }
}

// Presses until the drive is done; the game text of the name, or the fault.
std::string typeOver(NameEditor* e, const char* name, int* presses) {
    *presses = 0;
    for (; *presses < 200; ++*presses) {
        const char *why = nullptr, *fault = nullptr;
        const uint16_t key = padNameTypeKey(e, name, &why, &fault);
        if (fault) return std::string("fault: ") + fault;
        if (!key) break;
        const uint32_t bits = logical(key);
        NameButtons b = {bits, bits, bits};
        nameEditorInput(e, &b);
    }
    uint8_t out[NAME_ENTRY_CHARS * 2 + 1];
    nameEditorGetName(e, out, sizeof out);
    std::string hex;
    for (size_t i = 0; out[i]; i++) {
        char two[4];
        snprintf(two, sizeof two, "%02X ", out[i]);
        hex += two;
    }
    return hex;
}

struct Case {
    const char* standing;  // game text the keyboard opens with
    int cursor;            // -1: after the standing name
    const char* name;
    const char* want;
};

TEST(PadNameTyping, TheDrivesKeysBringTheKeyboardToTheName) {
    // The fixture font's code map, put back as it was after.
    FontLayout layout;
    std::vector<uint16_t> image;
    buildFontFixture(&layout, &image);
    GlyphMap saved[FONT_GLYPH_MAP_ROWS];
    memcpy(saved, FONT_GLYPH_MAP, sizeof saved);
    memcpy(FONT_GLYPH_MAP, layout.glyphMap, sizeof saved);
    const Case cases[] = {
        // An empty name: each letter typed in turn (A L M A).
        {"", -1, "ALMA", "0E 19 1A 0E "},
        // A name standing where the cursor opens at 0: typed over.
        {"\x10\x33\x3B", 0, "ALMA", "0E 19 1A 0E "},
        // A longer standing name: the rest is erased at the cursor.
        {"\x0F\x0F\x0F\x0F\x0F\x0F", 0, "AB", "0E 0F "},
        // The cursor after the standing name: the cursor keys take it back.
        {"\x10\x11", -1, "Z", "27 "},
        {"", -1, "ABCDEFGHI", "fault: the key script's name is longer than the keyboard's name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameEditor e;
        nameEditorInit(&e, 8, 1);
        nameEditorSetName(&e, (const uint8_t*)c.standing, (int32_t)strlen(c.standing));
        if (c.cursor < 0)
            nameEditorPlaceCursor(&e);
        else
            e.cursor = c.cursor;
        int presses = 0;
        EXPECT_EQ(c.want, typeOver(&e, c.name, &presses));
        EXPECT_LT(presses, 200);
    }
    memcpy(FONT_GLYPH_MAP, saved, sizeof saved);
}

}  // namespace
