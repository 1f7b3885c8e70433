// Stand-in for the file cache, until it exists: it holds no file.
#pragma once

#include <cstdint>

enum { FIGHTERS_FILE = 460 };

// The cached data of an engine file and its sector count, or null when the
// cache does not hold the file.
uint8_t* standInCachedFile(int32_t file, int32_t* sectorCount);
void standInFileCacheUpdate();
// FILE_CACHE.getEntry, .free and .request.
uint8_t* standInFileEntry(uint32_t key);
void standInFileFree(int32_t file);
void standInFileRequest(int32_t file);
