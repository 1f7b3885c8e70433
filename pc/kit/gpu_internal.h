// State of the emulated drawing unit shared by the kit's graphics files.
#pragma once

#include <stdint.h>

#include "libgpu.h"

enum { VRAM_W = 1024, VRAM_H = 512 };

struct GpuState {
    uint16_t vram[VRAM_W * VRAM_H];
    // Drawing area, inclusive corners; empty when x2 < x1 or y2 < y1.
    int clipX1, clipY1, clipX2, clipY2;
    int offX, offY;
    // Texture page: base in video memory, blend mode, texel depth (0 4-bit,
    // 1 8-bit, 2 direct 15-bit).
    int pageX, pageY, abr, depth;
    bool dither, dfe;
    // Texture window in 8-texel units.
    int twMaskX, twMaskY, twOffX, twOffY;
    bool setMask, checkMask;
    int dispX, dispY, dispW, dispH;
    bool rgb24, dispOn;
    DRAWENV drawEnv;
    DISPENV dispEnv;
};

extern GpuState kitGpu;
// Set whenever video memory or the display changes, so the window knows
// its picture must be drawn again.
extern bool kitPictureStale;

// The signed 11-bit coordinate in the low bits of a word. Each file keeps
// its own copy: the rasteriser's wide builds must lend theirs to no other.
static inline int sext11(uint32_t v) {
    return (int)((v & 0x7ff) ^ 0x400) - 0x400;
}

// Runs the drawing-unit commands held in the `count` words of one packet.
void gpuRunWords(const uint32_t* words, int count);
// The rasteriser's builds, by the instruction sets they need: every
// level draws the same pixels.
enum class RasterLevel { Baseline, Avx2, Avx512 };
// Makes the rasteriser use the build of level `wanted` or, where the
// processor lacks it, the widest below it that the processor has; returns
// the level in use. The widest the processor has is the default.
RasterLevel gpuRasterLevel(RasterLevel wanted);
// Applies a draw-mode word (0xE1..0xE6 commands) to the state.
void gpuSetEnvWord(uint32_t word);
// Fills a rectangle of video memory, wrapping at the edges, ignoring the
// drawing area and the mask.
void gpuFill(int x, int y, int w, int h, uint16_t pixel);
void gpuCopy(int sx, int sy, int dx, int dy, int w, int h);
