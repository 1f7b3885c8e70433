// Stand-in for the button glyphs in game text until they exist.
#pragma once

#include <cstdint>

void textIconsFrame();
void textIconsNoteSprite(int32_t clut);
