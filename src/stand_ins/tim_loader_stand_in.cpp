#include "stand_ins/tim_loader_stand_in.h"

void standInTimLoadArchive(const uint8_t*, int32_t, int32_t) {}
