// Graphics library of the console kit: video memory, drawing and display
// environments, ordering tables and the primitive packets the game links
// into them. Packets keep the console's word layout after the tag; the tag
// itself carries a pointer-wide link so packets can live anywhere in host
// memory (12 bytes: the link, then the length in words of what follows).
#pragma once

#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    short x, y;
    short w, h;
} RECT;

#pragma pack(push, 4)
typedef struct {
    uintptr_t addr;
    u_int len;
} P_TAG;
#pragma pack(pop)

typedef P_TAG OT_TAG;

// The link value that ends an ordering table or a packet chain.
#define TERMPRIM_ADDR ((uintptr_t)~(uintptr_t)0)

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
} P_CODE;

typedef struct {
    RECT clip;        // drawing area: nothing is drawn outside it
    short ofs[2];     // drawing offset added to every vertex
    RECT tw;          // texture window (in texels)
    u_short tpage;    // texture page word (GetTPage)
    u_char dtd;       // dither shaded primitives
    u_char dfe;       // drawing to the displayed area allowed
    u_char isbg;      // clear the drawing area when the environment is applied
    u_char r0, g0, b0;
} DRAWENV;

typedef struct {
    RECT disp;        // the shown rectangle of video memory
    RECT screen;
    u_char isinter;
    u_char isrgb24;   // display 24-bit pixels (movies)
    u_char pad0, pad1;
} DISPENV;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    short x1, y1;
    short x2, y2;
} POLY_F3;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    short x1, y1;
    short x2, y2;
    short x3, y3;
} POLY_F4;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char u0, v0;
    u_short clut;
    short x1, y1;
    u_char u1, v1;
    u_short tpage;
    short x2, y2;
    u_char u2, v2;
    u_short pad1;
} POLY_FT3;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char u0, v0;
    u_short clut;
    short x1, y1;
    u_char u1, v1;
    u_short tpage;
    short x2, y2;
    u_char u2, v2;
    u_short pad1;
    short x3, y3;
    u_char u3, v3;
    u_short pad2;
} POLY_FT4;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char r1, g1, b1, pad1;
    short x1, y1;
    u_char r2, g2, b2, pad2;
    short x2, y2;
} POLY_G3;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char r1, g1, b1, pad1;
    short x1, y1;
    u_char r2, g2, b2, pad2;
    short x2, y2;
    u_char r3, g3, b3, pad3;
    short x3, y3;
} POLY_G4;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char u0, v0;
    u_short clut;
    u_char r1, g1, b1, p1;
    short x1, y1;
    u_char u1, v1;
    u_short tpage;
    u_char r2, g2, b2, p2;
    short x2, y2;
    u_char u2, v2;
    u_short pad2;
} POLY_GT3;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char u0, v0;
    u_short clut;
    u_char r1, g1, b1, p1;
    short x1, y1;
    u_char u1, v1;
    u_short tpage;
    u_char r2, g2, b2, p2;
    short x2, y2;
    u_char u2, v2;
    u_short pad2;
    u_char r3, g3, b3, p3;
    short x3, y3;
    u_char u3, v3;
    u_short pad3;
} POLY_GT4;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    short x1, y1;
} LINE_F2;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char r1, g1, b1, p1;
    short x1, y1;
} LINE_G2;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    short x1, y1;
    short x2, y2;
    u_int pad;
} LINE_F3;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char r1, g1, b1, p1;
    short x1, y1;
    u_char r2, g2, b2, p2;
    short x2, y2;
    u_int pad;
} LINE_G3;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    short x1, y1;
    short x2, y2;
    short x3, y3;
    u_int pad;
} LINE_F4;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char r1, g1, b1, p1;
    short x1, y1;
    u_char r2, g2, b2, p2;
    short x2, y2;
    u_char r3, g3, b3, p3;
    short x3, y3;
    u_int pad;
} LINE_G4;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char u0, v0;
    u_short clut;
    short w, h;
} SPRT;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    u_char u0, v0;
    u_short clut;
} SPRT_16;

typedef SPRT_16 SPRT_8;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
    short w, h;
} TILE;

typedef struct {
    P_TAG tag;
    u_char r0, g0, b0, code;
    short x0, y0;
} TILE_16;

typedef TILE_16 TILE_8;
typedef TILE_16 TILE_1;

typedef struct { P_TAG tag; u_int code[1]; } DR_TPAGE;
typedef struct { P_TAG tag; u_int code[2]; } DR_MODE;
typedef struct { P_TAG tag; u_int code[2]; } DR_TWIN;
typedef struct { P_TAG tag; u_int code[2]; } DR_AREA;
typedef struct { P_TAG tag; u_int code[2]; } DR_OFFSET;
typedef struct { P_TAG tag; u_int code[2]; } DR_STP;
// code[0] = 0x80000000 (copy), code[1] source, code[2] destination
// (x low half, y high half), code[3] size (w low, h high), code[4] no-op.
typedef struct { P_TAG tag; u_int code[5]; } DR_MOVE;

#define setlen(p, _len) (((P_TAG*)(p))->len = (u_int)(_len))
#define setaddr(p, _addr) (((P_TAG*)(p))->addr = (uintptr_t)(_addr))
#define setcode(p, _code) (((P_CODE*)(p))->code = (u_char)(_code))
#define getlen(p) (((P_TAG*)(p))->len)
#define getaddr(p) (((P_TAG*)(p))->addr)
#define getcode(p) (((P_CODE*)(p))->code)
#define nextPrim(p) ((void*)getaddr(p))
#define isendprim(p) (getaddr(p) == TERMPRIM_ADDR)
#define addPrim(ot, p) (setaddr(p, getaddr(ot)), setaddr(ot, p))
#define addPrims(ot, p0, p1) (setaddr(p1, getaddr(ot)), setaddr(ot, p0))
#define catPrim(p0, p1) setaddr(p0, p1)
#define termPrim(p) setaddr(p, TERMPRIM_ADDR)

#define setSemiTrans(p, abe) ((abe) ? (getcode(p) |= 2) : (getcode(p) &= ~2))
#define setShadeTex(p, tge) ((tge) ? (getcode(p) |= 1) : (getcode(p) &= ~1))

#define setRGB0(p, _r, _g, _b) ((p)->r0 = (_r), (p)->g0 = (_g), (p)->b0 = (_b))
#define setRGB1(p, _r, _g, _b) ((p)->r1 = (_r), (p)->g1 = (_g), (p)->b1 = (_b))
#define setRGB2(p, _r, _g, _b) ((p)->r2 = (_r), (p)->g2 = (_g), (p)->b2 = (_b))
#define setRGB3(p, _r, _g, _b) ((p)->r3 = (_r), (p)->g3 = (_g), (p)->b3 = (_b))

#define setXY0(p, _x0, _y0) ((p)->x0 = (_x0), (p)->y0 = (_y0))
#define setXY2(p, _x0, _y0, _x1, _y1) (setXY0(p, _x0, _y0), (p)->x1 = (_x1), (p)->y1 = (_y1))
#define setXY3(p, _x0, _y0, _x1, _y1, _x2, _y2) \
    (setXY2(p, _x0, _y0, _x1, _y1), (p)->x2 = (_x2), (p)->y2 = (_y2))
#define setXY4(p, _x0, _y0, _x1, _y1, _x2, _y2, _x3, _y3) \
    (setXY3(p, _x0, _y0, _x1, _y1, _x2, _y2), (p)->x3 = (_x3), (p)->y3 = (_y3))
#define setXYWH(p, _x0, _y0, _w, _h) \
    setXY4(p, _x0, _y0, (_x0) + (_w), _y0, _x0, (_y0) + (_h), (_x0) + (_w), (_y0) + (_h))
#define setWH(p, _w, _h) ((p)->w = (_w), (p)->h = (_h))

#define setUV0(p, _u0, _v0) ((p)->u0 = (_u0), (p)->v0 = (_v0))
#define setUV3(p, _u0, _v0, _u1, _v1, _u2, _v2) \
    (setUV0(p, _u0, _v0), (p)->u1 = (_u1), (p)->v1 = (_v1), (p)->u2 = (_u2), (p)->v2 = (_v2))
#define setUV4(p, _u0, _v0, _u1, _v1, _u2, _v2, _u3, _v3) \
    (setUV3(p, _u0, _v0, _u1, _v1, _u2, _v2), (p)->u3 = (_u3), (p)->v3 = (_v3))
#define setUVWH(p, _u0, _v0, _w, _h) \
    setUV4(p, _u0, _v0, (_u0) + (_w), _v0, _u0, (_v0) + (_h), (_u0) + (_w), (_v0) + (_h))

#define setRECT(r, _x, _y, _w, _h) ((r)->x = (_x), (r)->y = (_y), (r)->w = (_w), (r)->h = (_h))

#define getTPage(tp, abr, x, y) \
    ((u_short)((((tp) & 0x3) << 7) | (((abr) & 0x3) << 5) | (((y) & 0x100) >> 4) | (((x) & 0x3ff) >> 6)))
#define getClut(x, y) ((u_short)(((y) << 6) | (((x) >> 4) & 0x3f)))
#define setClut(p, x, y) ((p)->clut = getClut(x, y))
#define setTPage(p, tp, abr, x, y) ((p)->tpage = getTPage(tp, abr, x, y))

#define setPolyF3(p) (setlen(p, 4), setcode(p, 0x20))
#define setPolyFT3(p) (setlen(p, 7), setcode(p, 0x24))
#define setPolyG3(p) (setlen(p, 6), setcode(p, 0x30))
#define setPolyGT3(p) (setlen(p, 9), setcode(p, 0x34))
#define setPolyF4(p) (setlen(p, 5), setcode(p, 0x28))
#define setPolyFT4(p) (setlen(p, 9), setcode(p, 0x2c))
#define setPolyG4(p) (setlen(p, 8), setcode(p, 0x38))
#define setPolyGT4(p) (setlen(p, 12), setcode(p, 0x3c))
#define setSprt8(p) (setlen(p, 3), setcode(p, 0x74))
#define setSprt16(p) (setlen(p, 3), setcode(p, 0x7c))
#define setSprt(p) (setlen(p, 4), setcode(p, 0x64))
#define setTile1(p) (setlen(p, 2), setcode(p, 0x68))
#define setTile8(p) (setlen(p, 2), setcode(p, 0x70))
#define setTile16(p) (setlen(p, 2), setcode(p, 0x78))
#define setTile(p) (setlen(p, 3), setcode(p, 0x60))
#define setLineF2(p) (setlen(p, 3), setcode(p, 0x40))
#define setLineG2(p) (setlen(p, 4), setcode(p, 0x50))
#define setLineF3(p) (setlen(p, 5), setcode(p, 0x48), (p)->pad = 0x55555555)
#define setLineG3(p) (setlen(p, 7), setcode(p, 0x58), (p)->pad = 0x55555555, (p)->p2 = 0)
#define setLineF4(p) (setlen(p, 6), setcode(p, 0x4c), (p)->pad = 0x55555555)
#define setLineG4(p) (setlen(p, 9), setcode(p, 0x5c), (p)->pad = 0x55555555, (p)->p2 = 0, (p)->p3 = 0)

// Function forms of the fillers.
void SetPolyF3(POLY_F3* p);
void SetPolyFT3(POLY_FT3* p);
void SetPolyG3(POLY_G3* p);
void SetPolyGT3(POLY_GT3* p);
void SetPolyF4(POLY_F4* p);
void SetPolyFT4(POLY_FT4* p);
void SetPolyG4(POLY_G4* p);
void SetPolyGT4(POLY_GT4* p);
void SetSprt8(SPRT_8* p);
void SetSprt16(SPRT_16* p);
void SetSprt(SPRT* p);
void SetTile1(TILE_1* p);
void SetTile8(TILE_8* p);
void SetTile16(TILE_16* p);
void SetTile(TILE* p);
void SetLineF2(LINE_F2* p);
void SetLineG2(LINE_G2* p);
void SetLineF3(LINE_F3* p);
void SetLineG3(LINE_G3* p);
void SetLineF4(LINE_F4* p);
void SetLineG4(LINE_G4* p);
void SetSemiTrans(void* p, int abe);
void SetShadeTex(void* p, int tge);
void SetDrawTPage(DR_TPAGE* p, int dfe, int dtd, int tpage);
void SetDrawMode(DR_MODE* p, int dfe, int dtd, int tpage, RECT* tw);
void SetTexWindow(DR_TWIN* p, RECT* tw);
void SetDrawArea(DR_AREA* p, RECT* r);
void SetDrawOffset(DR_OFFSET* p, u_short* ofs);
void SetDrawStp(DR_STP* p, int pbw);
void SetDrawMove(DR_MOVE* p, RECT* rect, int x, int y);

u_short GetTPage(int tp, int abr, int x, int y);
u_short GetClut(int x, int y);

// Video memory transfers, all in 16-bit units; coordinates wrap at the
// edges of the 1024x512 memory as on the console.
int LoadImage(RECT* rect, const void* p);
int StoreImage(RECT* rect, void* p);
int MoveImage(RECT* rect, int x, int y);
int ClearImage(RECT* rect, u_char r, u_char g, u_char b);
int ClearImage2(RECT* rect, u_char r, u_char g, u_char b);

// Ordering tables: ClearOTagR links each entry to the one before it and the
// first to the terminator; DrawOTag walks from the entry it is given.
OT_TAG* ClearOTag(OT_TAG* ot, int n);
OT_TAG* ClearOTagR(OT_TAG* ot, int n);
// ClearOTagR's linking without its call record, for tables the host keeps.
void kitLinkBackwards(OT_TAG* ot, int n);
void DrawOTag(const void* p);
void DrawPrim(const void* p);
void* BreakDraw(void);
int DrawSync(int mode);

DRAWENV* SetDefDrawEnv(DRAWENV* env, int x, int y, int w, int h);
DISPENV* SetDefDispEnv(DISPENV* env, int x, int y, int w, int h);
DRAWENV* PutDrawEnv(DRAWENV* env);
DISPENV* PutDispEnv(DISPENV* env);
DRAWENV* GetDrawEnv(DRAWENV* env);
DISPENV* GetDispEnv(DISPENV* env);

int ResetGraph(int mode);
int SetGraphDebug(int level);
void SetDispMask(int mask);

// Host helpers over the same video memory: read a rectangle out (w x h
// words to dst) and save a rectangle as raw little-endian words.
void GR_ReadVRAM(u_short* dst, int x, int y, int w, int h);
int GR_SaveVRAM(const char* path, int x, int y, int w, int h);

#ifdef __cplusplus
}
#endif
