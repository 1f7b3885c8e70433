// Stand-in for the file cache, until it exists: it holds no file.
#pragma once

#include <cstdint>

enum { FIGHTERS_FILE = 460 };

// The cached data of an engine file and its sector count, or null when the
// cache does not hold the file.
uint8_t* standInCachedFile(int32_t file, int32_t* sectorCount);
void standInFileCacheUpdate();
// The ready cached file whose data holds p: its number, p's byte offset in
// it and the bytes from p to the end of the data; 0 when no file holds p.
int32_t standInCachedFileHolding(const void* p, int32_t* file, int32_t* offset, int32_t* bytesLeft);
