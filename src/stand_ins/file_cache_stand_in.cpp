#include "stand_ins/file_cache_stand_in.h"

#include "kit_record.h"

uint8_t* standInCachedFile(int32_t file, int32_t* sectorCount) {
    *sectorCount = 0;
    return nullptr;
}

void standInFileCacheUpdate() { kitRecord("FILE_CACHE.update"); }
