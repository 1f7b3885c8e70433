// PNG writer for palette images (colour type 3, depth 4 or 8), with our own
// compressor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/deflate.h"

// `px` holds w x h palette indices, one per byte (at depth 4 only the low four
// bits count); `rgb` holds nColors R,G,B triples; `alpha` (may be null) the
// alpha of the first nAlpha entries. Returns 0 with a malloc buffer in *out
// (freed by the caller) and its size in *len, or -1 and stores nothing.
int pngWriteIndexed(const uint8_t* px, int w, int h, int depth, const uint8_t* rgb, int nColors,
                    const uint8_t* alpha, int nAlpha, uint8_t** out, size_t* len);

// Appends one chunk: its length, type, data and the CRC-32 of type and data.
void pngChunk(Buf* b, const char* type, const uint8_t* data, size_t n);
