// Screenshots: 8-bit RGB PNG files whose image data is a zlib stream of
// stored DEFLATE blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// The picture the player sees, width x height; false, with a line on
// standard error naming the path and the reason, when it cannot be written.
bool pcSaveShot(const char* path, int width, int height);
// A top-down buffer of width x height R, G, B bytes.
void pcSaveRgb24(const char* path, int width, int height, const uint8_t* rgb);

// The zlib stream of n raw bytes in stored blocks: n + 5 per block + 6 bytes,
// malloc'd (null when it cannot be allocated).
uint8_t* shotZlibStored(const uint8_t* raw, size_t n, size_t* outLen);
