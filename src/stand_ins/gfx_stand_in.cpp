#include "stand_ins/gfx_stand_in.h"

int32_t hostGetTime() { return 0; }
