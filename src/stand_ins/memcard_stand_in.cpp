/*
 * Records the memory card's init call by name and does nothing else.
 */
#include "stand_ins/memcard_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInMemCardInit() { standInNote("MEMCARD_FUNCS.init"); }
