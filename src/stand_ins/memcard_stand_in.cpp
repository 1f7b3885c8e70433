#include "stand_ins/memcard_stand_in.h"

#include "kit_record.h"

void standInMemCardInit() { kitRecord("MEMCARD_FUNCS.init"); }
