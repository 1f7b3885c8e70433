// The battle menus' surroundings: sprite sheets whose frames name themselves
// by their texture place, string tables whose entries name themselves, and
// reading back what a layer, a text window or a quad drawer was given.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "battle/battle_mode/menu.h"
#include "fixtures/gfx/packet_chain.h"
#include "fixtures/gfx/served_files.h"
#include "fixtures/gfx/sprite_sheet.h"
#include "fixtures/text/text_box_scene.h"

namespace qzktest {

enum { SHEET_FRAMES = 64, MENU_SHEET_V = 64, ICON_SHEET_V = 160 };

// Frame k is one 8 x 4 part at u 8 (k % 32), v = base + 8 (k / 32).
inline std::vector<uint8_t> menuSheetFile(int16_t vBase) {
    std::vector<SheetPart> parts;
    std::vector<SheetFrame> frames;
    for (int16_t id = 0; id < SHEET_FRAMES; id++) {
        parts.push_back(SheetPart{(int16_t)(8 * (id % 32)), (int16_t)(vBase + 8 * (id / 32)), 8, 4, 0, 0, 0});
        frames.push_back(SheetFrame{(uint8_t)id, 0, -1, {{id, 0, 0}}});
    }
    std::vector<uint8_t> sheet = buildSpriteSheet(parts, frames);
    std::vector<uint8_t> file = {4, 0, 0, 0};
    file.insert(file.end(), sheet.begin(), sheet.end());
    return file;
}

// Entry n of text file `base` reads "<base>:<n>".
inline std::vector<uint8_t> namingTextFile(int32_t base, int32_t entries = 200) {
    std::vector<std::vector<uint8_t>> strings;
    for (int32_t n = 0; n < entries; n++) {
        std::string s = std::to_string(base) + ":" + std::to_string(n);
        strings.emplace_back(s.begin(), s.end());
    }
    return ::stringTable(strings);
}

inline void serveMenuFiles(::ServedFiles* served) {
    served->files[BATTLE_MENU_SHEET] = menuSheetFile(MENU_SHEET_V);
    served->files[BATTLE_ICON_SHEET] = menuSheetFile(ICON_SHEET_V);
    for (int32_t base : {TEXT_BATTLE, TEXT_CREATURE_NAMES, TEXT_TECH_NAMES, TEXT_TECH_DESCRIPTIONS, TEXT_ITEM_NAMES,
                         TEXT_ITEM_DESCRIPTIONS})
        served->files[base + LANGUAGE] = namingTextFile(base);
}

// The main text of a window as bytes; numbers come back as their digits.
inline std::string windowText(const Task* task) {
    const TextWindow* w = (const TextWindow*)task;
    if (!w || !w->text[0].data) return "";
    std::string s((const char*)w->text[0].data, (size_t)w->text[0].len);
    for (char& c : s)
        if (c >= 4 && c <= 13) c = (char)('0' + c - 4);
    return s;
}
inline std::string entry(int32_t base, int32_t n) { return std::to_string(base) + ":" + std::to_string(n); }

struct DrawnFrame {
    int icons;  // 0 the menu sheet, 1 the icon sheet
    int frame;
    int x, y;
    int clutRow;
};

// The sheet frames a layer holds at a depth, in drawing order.
inline std::vector<DrawnFrame> drawnFrames(Layer* layer, int32_t depth) {
    std::vector<DrawnFrame> out;
    for (const Packet& p : packetChain(layer, depth)) {
        if ((p.code & ~2) != 0x64) continue;
        SPRT s;
        memcpy(&s, p.tag, sizeof s);
        const int v = s.v0;
        const int icons = v >= ICON_SHEET_V ? 1 : 0;
        const int base = icons ? ICON_SHEET_V : MENU_SHEET_V;
        if (v < MENU_SHEET_V) continue;  // a glyph
        out.push_back(DrawnFrame{icons, (v - base) / 8 * 32 + s.u0 / 8, s.x0, s.y0, (s.clut >> 6) & 0x1FF});
    }
    return out;
}

inline bool hasFrame(const std::vector<DrawnFrame>& frames, int icons, int frame, int x, int y) {
    for (const DrawnFrame& f : frames)
        if (f.icons == icons && f.frame == frame && f.x == x && f.y == y) return true;
    return false;
}

}  // namespace qzktest
