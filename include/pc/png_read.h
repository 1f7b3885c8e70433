// PNG reader for palette images (colour type 3, depth 1, 2, 4 or 8, no
// interlacing, up to 4096 x 4096 unless the caller says), and the row filters and raw DEFLATE decoder under it.
#pragma once

#include <cstddef>
#include <cstdint>

struct PngImage {
    int w;
    int h;
    int depth;
    int nPal;
    uint8_t rgb[768];
    int nAlpha;
    uint8_t alpha[256];
    uint8_t* px;  // w x h palette indices, freed with pngImageFree
};

// Returns 0 with `o` filled, or -1 with o->px null and the reason in `why`
// (when given; truncated to `ws` bytes). Never prints.
int pngReadIndexed(const uint8_t* d, size_t n, PngImage* o, char* why, size_t ws);
// As pngReadIndexed, up to maxSide pixels a side and maxPixels in all: a
// reader whose images are larger than 4096 a side bounds them itself.
int pngReadIndexedWithin(const uint8_t* d, size_t n, int maxSide, int64_t maxPixels, PngImage* o, char* why,
                         size_t ws);
// The width and height its header gives, read before the image is, so that
// a caller can say what size it was given; -1 when d does not begin as a PNG
// does.
int pngPeekSize(const uint8_t* d, size_t n, int* w, int* h);
void pngImageFree(PngImage* p);

// Undoes the row filters of `rows` rows of rb bytes (each after its filter
// byte) in place, bpp being the filter distance in bytes (at least 1).
// Returns 0, or the first filter type above 4.
int pngUnfilter(uint8_t* s, size_t rows, size_t rb, size_t bpp);

// Decodes raw DEFLATE (no zlib header) into out[0..cap). Returns 0 with the
// byte count in *outLen once the final block is done (bytes after it are
// ignored), or -1 when the data is damaged, ends early or would overflow cap.
int pngInflate(const uint8_t* in, size_t n, uint8_t* out, size_t cap, size_t* outLen);
