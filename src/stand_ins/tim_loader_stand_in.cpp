/*
 * Records where an archive's image would go; the archive itself is not read.
 */
#include "stand_ins/tim_loader_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInTimLoadArchive(const uint8_t*, int32_t imageX, int32_t imageY) {
    standInNote("TIM_LOADER.loadArchive %d,%d", (int)imageX, (int)imageY);
}
