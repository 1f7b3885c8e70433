#include "stand_ins/file_cache_stand_in.h"

#include "stand_ins/stand_in_calls.h"

uint8_t* standInCachedFile(int32_t file, int32_t* sectorCount) {
    *sectorCount = 0;
    return nullptr;
}

void standInFileCacheUpdate() { standInNote("FILE_CACHE.update"); }

uint8_t* standInFileEntry(uint32_t key) {
    standInNote("FILE_CACHE.getEntry 0x%x", (unsigned)key);
    return nullptr;
}

void standInFileFree(int32_t file) { standInNote("FILE_CACHE.free %d", (int)file); }

void standInFileRequest(int32_t file) { standInNote("FILE_CACHE.request %d", (int)file); }
