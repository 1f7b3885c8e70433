/*
 * Records the per-frame pad and text icon calls, and drops the sprite notes.
 */
#include "stand_ins/pad_pipeline_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void pcBootPadFrame(int32_t frame) { standInNote("pcBootPadFrame %d", frame); }

void textIconsFrame() { standInNote("textIconsFrame"); }

void textIconsNoteSprite(int32_t clut) {}
