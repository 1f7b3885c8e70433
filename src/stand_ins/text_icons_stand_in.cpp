/*
 * Records the per-frame text icon call and ignores sprite notes.
 */
#include "stand_ins/text_icons_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void textIconsFrame() { standInNote("textIconsFrame"); }

void textIconsNoteSprite(int32_t clut) {}
