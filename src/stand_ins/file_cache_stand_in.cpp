/*
 * Finds no file in the cache: lookups return null with a sector count of 0, or just 0 with the
 * outputs unwritten.
 */
#include "stand_ins/file_cache_stand_in.h"

#include "stand_ins/stand_in_calls.h"

uint8_t* standInCachedFile(int32_t file, int32_t* sectorCount) {
    *sectorCount = 0;
    return nullptr;
}

void standInFileCacheUpdate() { standInNote("FILE_CACHE.update"); }

int32_t standInCachedFileHolding(const void* p, int32_t* file, int32_t* offset, int32_t* bytesLeft) { return 0; }
