#include "stand_ins/pad_stand_in.h"

#include "kit_record.h"

void standInPadInit(int32_t multitap, int32_t repeatRate) { kitRecord("PAD.init(%d,%d)", multitap, repeatRate); }

void standInPadUpdate() { kitRecord("PAD.update"); }
