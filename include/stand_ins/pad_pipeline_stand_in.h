// Stand-in for the per-frame pad pipeline and the button glyphs in game
// text, until they exist.
#pragma once

#include <cstdint>

void pcBootPadFrame(int32_t frame);
void textIconsFrame();
void textIconsNoteSprite(int32_t clut);
