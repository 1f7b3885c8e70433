/*
 * Records the pad's init with its two settings, and each update.
 */
#include "stand_ins/pad_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInPadInit(int32_t multitap, int32_t repeatRate) { standInNote("PAD.init %d,%d", multitap, repeatRate); }

void standInPadUpdate() { standInNote("PAD.update"); }
