// Transfers between host memory and the emulated video memory.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "gpu_internal.h"
#include "kit_record.h"
#include "pc/port_paths.h"

GpuState kitGpu;
// Raised by the functions that write video memory here and by the display setters. It starts true,
// as no picture has been made yet.
bool kitPictureStale = true;

namespace {

// Coordinates wrap at the edges, so x -1 is the last column. The masks work only while both
// dimensions are powers of two.
uint16_t& at(int x, int y) {
    return kitGpu.vram[(size_t)(y & (VRAM_H - 1)) * VRAM_W + (size_t)(x & (VRAM_W - 1))];
}

bool badRect(const RECT* r) {
    return !r || r->w <= 0 || r->h <= 0;
}

}  // namespace

// Writes the pixel as given, without regard to the clip area, the drawing offset or the mask
// settings.
void gpuFill(int x, int y, int w, int h, uint16_t pixel) {
    kitPictureStale = true;
    if (w <= 0 || h <= 0) return;
    // A rectangle wider or taller than video memory wraps onto itself: each
    // pixel once is enough. Each row is copied from one filled line (a
    // frame clears its screen once or twice), as at most two runs split
    // where it wraps past the right edge.
    w = w < VRAM_W ? w : VRAM_W;
    h = h < VRAM_H ? h : VRAM_H;
    // With 1024 columns, x 1000 and w 100 give a first run of 24 pixels at the right edge and a
    // second of 76 from column 0. Without a wrap the second run has length 0.
    const int x0 = x & (VRAM_W - 1), first = w < VRAM_W - x0 ? w : VRAM_W - x0;
    uint16_t line[VRAM_W];
    std::fill_n(line, w, pixel);
    for (int j = 0; j < h; j++) {
        uint16_t* row = &at(0, y + j);
        memcpy(row + x0, line, (size_t)first * 2);
        memcpy(row, line, (size_t)(w - first) * 2);
    }
}

// Callers must pass a positive size, since the buffer is sized from it unchecked. MoveImage
// rejects empty rectangles first.
void gpuCopy(int sx, int sy, int dx, int dy, int w, int h) {
    kitPictureStale = true;
    // Through a copy so overlapping rectangles move whole.
    std::vector<uint16_t> tmp((size_t)w * (size_t)h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) tmp[(size_t)j * w + i] = at(sx + i, sy + j);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            uint16_t& d = at(dx + i, dy + j);
            // Bit 15 of a pixel is its mask bit. With checking on, a destination that has it set
            // is left alone; with setting on, each pixel written gains it.
            if (kitGpu.checkMask && (d & 0x8000)) continue;
            d = tmp[(size_t)j * w + i] | (kitGpu.setMask ? 0x8000 : 0);
        }
}

int LoadImage(RECT* rect, const void* p) {
    if (rect) kitRecord("LoadImage(%d,%d,%d,%d)", rect->x, rect->y, rect->w, rect->h);
    if (badRect(rect) || !p) return 0;
    kitPictureStale = true;
    const uint8_t* src = (const uint8_t*)p;
    for (int j = 0; j < rect->h; j++)
        for (int i = 0; i < rect->w; i++) {
            uint16_t v;
            // Copied bytewise because the caller's buffer need not be aligned for 16-bit reads.
            memcpy(&v, src + ((size_t)j * rect->w + i) * 2, 2);
            at(rect->x + i, rect->y + j) = v;
        }
    return 0;
}

int StoreImage(RECT* rect, void* p) {
    if (rect) kitRecord("StoreImage(%d,%d,%d,%d)", rect->x, rect->y, rect->w, rect->h);
    if (badRect(rect) || !p) return 0;
    GR_ReadVRAM((u_short*)p, rect->x, rect->y, rect->w, rect->h);
    return 0;
}

int MoveImage(RECT* rect, int x, int y) {
    if (rect) kitRecord("MoveImage(%d,%d,%d,%d,%d,%d)", rect->x, rect->y, rect->w, rect->h, x, y);
    if (badRect(rect)) return 0;
    bool setMask = kitGpu.setMask, checkMask = kitGpu.checkMask;
    // The mask settings belong to drawing, so they are lifted for this plain copy and put back
    // afterwards.
    kitGpu.setMask = kitGpu.checkMask = false;
    gpuCopy(rect->x, rect->y, x, y, rect->w, rect->h);
    kitGpu.setMask = setMask;
    kitGpu.checkMask = checkMask;
    return 0;
}

static int clearImage(const char* name, RECT* rect, u_char r, u_char g, u_char b) {
    if (rect) kitRecord("%s(%d,%d,%d,%d,%d,%d,%d)", name, rect->x, rect->y, rect->w, rect->h, r, g, b);
    if (badRect(rect)) return 0;
    // Each colour drops its low three bits: 255 becomes 31, so white is 0x7fff with the mask bit
    // clear.
    gpuFill(rect->x, rect->y, rect->w, rect->h, (uint16_t)((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)));
    return 0;
}

int ClearImage(RECT* rect, u_char r, u_char g, u_char b) {
    return clearImage("ClearImage", rect, r, g, b);
}

int ClearImage2(RECT* rect, u_char r, u_char g, u_char b) {
    return clearImage("ClearImage2", rect, r, g, b);
}

// Rows are packed without gaps, so dst must hold w * h * 2 bytes.
void GR_ReadVRAM(u_short* dst, int x, int y, int w, int h) {
    if (!dst || w <= 0 || h <= 0) return;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            uint16_t v = at(x + i, y + j);
            memcpy((uint8_t*)dst + ((size_t)j * w + i) * 2, &v, 2);
        }
}

// Writes raw 16-bit pixels, low byte first and without a header. The data goes to a temporary file
// that replaces path only once complete, so a failed write leaves an earlier file in place.
// Returns 1 on success, 0 otherwise.
int GR_SaveVRAM(const char* path, int x, int y, int w, int h) {
    if (!path || w <= 0 || h <= 0) return 0;
    std::vector<uint8_t> bytes((size_t)w * (size_t)h * 2);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            uint16_t v = at(x + i, y + j);
            bytes[((size_t)j * w + i) * 2] = (uint8_t)v;
            bytes[((size_t)j * w + i) * 2 + 1] = (uint8_t)(v >> 8);
        }
    std::string tmp = std::string(path) + ".tmp";
    char why[PORT_PATH_MAX + 64];
    FILE* f = portCreateTempStream(tmp.c_str(), why, sizeof why);
    if (!f) {
        fprintf(stderr, "kit: cannot write the video memory to %s\n", why);
        return 0;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test so it runs even after a short write. Its result counts
    // because buffered data may fail only then.
    ok = (fclose(f) == 0) && ok;
    if (!ok || portReplaceFile(tmp.c_str(), path, why, sizeof why) != 0) {
        fprintf(stderr, "kit: cannot write the video memory to %s\n", ok ? why : path);
        unlink(tmp.c_str());
        return 0;
    }
    return 1;
}
