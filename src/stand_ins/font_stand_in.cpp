#include "stand_ins/font_stand_in.h"

#include "kit_record.h"

void standInFontLoad() { kitRecord("FONT.load"); }
