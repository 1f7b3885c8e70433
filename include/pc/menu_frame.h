// The options screen's look as pure functions: the opening widening, cursor
// and arrow animation, tab strip layout, nine-slice cutting, and the bounded
// readers that take window art out of the menu sprite sheet and the font's
// image archive.
#pragma once

#include <cstddef>
#include <cstdint>

enum { MF_FULL = 4096, MF_SLICES = 9 };

struct MfPart {
    int u, v, w, h, clutX, clutY;
};

struct MfSlice {
    int dx, dy, dw, dh;
    int sx, sy, sw, sh;
};

struct MfImage {
    int w, h;
    const uint8_t* px;  // 16-bit little-endian pixels, row after row
};

int mfOpenLevel(int frame);
int mfCursorFrame(int tick);
int mfArrowOffset(int tick);
int mfTabLayout(const int* widths, int n, int room, int pad, int gap, int* x, int* w);
int mfTabWindow(const int* widths, int n, int current, int room, int pad, int gap, int arrowW, int* first);
int mfSlice9(int w, int h, int artW, int artH, int left, int right, int top, int bottom, MfSlice* out);

int mfSheetPart(const uint8_t* file, size_t size, int frame, int which, MfPart* out);
int mfRlenUnpack(const uint8_t* src, size_t size, uint8_t* dst, size_t cap);
int mfArchiveImage(const uint8_t* file, size_t size, int index, uint8_t* scratch, size_t cap, MfImage* out);
int mfImageCopy(const MfImage* image, int x, int y, int w, int h, uint16_t* dst, int stride);
int mfLeaseSync(uint16_t* backup, const uint16_t* ours, const uint16_t* cur, int n);
