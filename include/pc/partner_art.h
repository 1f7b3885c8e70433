// Menu art of the partners the content mods add: portrait strips and
// memory-card icons turned from indexed PNGs into 4-bit images with a 15-bit
// palette (reduced to 16 colours when needed), placed in the port's band of
// texture memory, uploaded after each menu's own textures, and drawn in the
// menus in place of the art of the disc partner they are based on.
#pragma once

#include <cstddef>
#include <cstdint>

struct PngImage;
struct SpriteDrawer;

enum { PA_CELL = 32, PA_CELLS_MAX = 8, PA_ICON_W = 44, PA_ICON_H = 28, PA_FIRST = 8, PA_PARTNERS = 256 };

// One converted picture: cells of w x h pixels side by side, rows of rowHw
// 16-bit units (four pixels each, the leftmost in the low bits).
struct PaArt {
    int cells, w, h, rowHw;
    uint16_t pal[16];
    uint16_t* img;
};
struct PaPart {
    int16_t u, v, w, h, clutX, clutY, mode;
};
// A one-frame sprite sheet in the layout the sprite drawer reads.
struct PaSheet {
    int32_t offs[3];
    uint8_t ids[4];
    int16_t frame[6];
    PaPart part;
};

// Conversions: 0, or -1 with the reason in w (room cap).
int paFromIndexed(const PngImage* p, PaArt* out, char* w, size_t cap);
int paIconFromIndexed(const PngImage* p, PaArt* out, char* w, size_t cap);
int paFromPng(const uint8_t* data, size_t len, PaArt* out, char* w, size_t cap);
int paIconFromPng(const uint8_t* data, size_t len, PaArt* out, char* w, size_t cap);
// Reads a portrait (icon 0) or an icon, reducing a palette of more than 16
// entries first; *reducedFrom gets the palette size before, else 0.
int paFromPngFit(const uint8_t* data, size_t len, int icon, PaArt* out, int* reducedFrom, char* w, size_t cap);
// The picture reduced to at most maxColours palette entries (a transparent
// entry first when the picture has one); depth 4 in the result.
int paReduce(const PngImage* in, PngImage* out, int maxColours);
void paFree(PaArt* a);

// The portrait animation: forth and back over the cells.
int paSteps(int cells);
int paCellAt(int cells, int step);
int paNext(int cells, int step);
void paSheetBuild(PaSheet* s, int cell, int u, int v, int clutX, int clutY, int x, int y);
void paSheetBuildSize(PaSheet* s, int cell, int cw, int ch, int u, int v, int clutX, int clutY, int x, int y);

// Per added partner (indexes 8..255; others are refused).
int pcPartnerArtLoad(int partner, const char* file, const char* name);
int pcPartnerIconLoad(int partner, const char* file, const char* name);
void pcPartnerArtsReset();
void pcPartnerArtsUpload();
int pcPartnerArtSteps(int partner);
int pcPartnerArtDraw(SpriteDrawer* sprite, int partner, int step, int x, int y);
int32_t pcPartnerStepNext(int32_t partner, int32_t step);
void pcPartnerDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t partner, int32_t step, int32_t x, int32_t y);
// Draws an added partner's own icon where sheet frame `frame` stands: 1, or
// 0 when it has none (then the caller draws the frame).
int32_t pcPartnerIconDraw(SpriteDrawer* drawer, const uint8_t* sheet, int32_t frame, int32_t partner, int32_t x,
                          int32_t y);
