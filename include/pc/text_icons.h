// The font's four face-button glyphs redrawn, once a frame, as the icons of
// the keys or controller buttons the player actually uses.
#pragma once

#include "pc/settings.h"

#include <cstdint>

enum { TEXT_ICON_GLYPHS = 4, TEXT_ICON_SIZE = 12, TEXT_ICON_PIXELS = 144, TEXT_ICON_HALFWORDS = 36 };

struct TextIconSet {
    uint16_t clut[16];  // index 0 transparent
    uint8_t px[TEXT_ICON_GLYPHS][TEXT_ICON_PIXELS];
};

struct TextIconSite {
    int page;
    int u;
    int v;
};

extern const int SLOT_BUTTON[TEXT_ICON_GLYPHS];
extern const int SLOT_NUMBER[TEXT_ICON_GLYPHS];
extern const TextIconSite TEXT_ICON_SITES[TEXT_ICON_GLYPHS];
// The icon sheet's cells of the console's own symbols.
extern const int TEXT_ICON_OWN[TEXT_ICON_GLYPHS];

void textIconsFrame();
void textIconsNoteSprite(int32_t clut);
// 1 when every glyph keeps its own cell.
int textIconPlan(int lastDevice, int iconSetting, int family, const InputCfg* bindings, int cells[TEXT_ICON_GLYPHS]);
void textIconBuild(const int cells[TEXT_ICON_GLYPHS], TextIconSet* out);
void textIconPack(const uint8_t px[TEXT_ICON_PIXELS], uint16_t out[TEXT_ICON_HALFWORDS]);
int textIconButton(int glyph);
int textIconNumber(int glyph);
// Forgets what was written and saved (tests).
void textIconsReset();
