/*
 * Notes the font load and loads nothing.
 */
#include "stand_ins/font_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInFontLoad() { standInNote("FONT.load"); }
