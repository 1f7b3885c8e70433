// Our own JPEG codec. The encoder writes baseline 4:2:0 JFIF files with the
// standard example tables; the decoder reads the sequential Huffman files that
// movie tools and still-picture encoders make (one or three components, any
// sampling that divides evenly, restart intervals, 8- or 16-bit quantisers,
// frames without Huffman tables). Neither keeps state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes written to `out`, or 0 for a bad argument (null pointer, a side outside
// 1-65535, quality outside 1-100) or when the file does not fit in `cap`.
size_t jpegEncodeRgb24(const uint8_t* rgb, int w, int h, int quality, uint8_t* out, size_t cap);
// A buffer size that always holds the encoder's output; 0 for a bad side.
size_t jpegMaxSize(int w, int h);

// 0 with *rgb a malloc'd w x h x 3 buffer (the caller frees it), or -1 with
// *rgb null and the reason in err (when given). w and h are optional.
int jpegDecodeRgb24(const uint8_t* data, size_t len, uint8_t** rgb, int* w, int* h, char* err, size_t errCap);
// Checks the markers up to the frame header; 0 with the picture's size and
// component count (each optional), or -1 with the reason in err.
int jpegReadInfo(const uint8_t* data, size_t len, int* w, int* h, int* components, char* err, size_t errCap);
