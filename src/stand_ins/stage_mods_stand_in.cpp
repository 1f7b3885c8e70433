#include "stand_ins/stage_mods_stand_in.h"

int msIsModMode(int32_t mode) { return mode >= 0x0300 && mode <= 0x03FF ? 1 : 0; }
