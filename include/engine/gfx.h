// The graphics module: up to 30 drawing layers, each with a drawing
// environment, ordering tables, a scroll position, per-frame draw callbacks
// and optionally a kept view and light matrix; the frame's packet buffers,
// display environments and the frame clock in 1/256-frame units.
#pragma once

#include <cstdint>

#include "libgpu.h"
#include "libgte.h"

enum {
    GFX_LAYER_SLOTS = 30,
    GFX_OT_SHIFT_MIN = 1,
    GFX_OT_SHIFT_MAX = 12,
    GFX_CALLBACK_HEAD_PRIORITY = 2147483647,
};

struct Layer;

typedef void (*HostDrawFunc)(void* arg, Layer* layer, int32_t param);

struct HostDrawCallback {
    int32_t priority;
    int32_t param;
    HostDrawFunc func;
    void* arg;
    HostDrawCallback* next;
};

struct Vec2 {
    int32_t x;
    int32_t y;
};

struct Rect16 {
    int16_t x, y;
    uint16_t w, h;
};

struct Layer {
    DRAWENV env;
    OT_TAG* ot[2];
    int32_t otLen;
    int32_t otShift;
    int16_t offsetX, offsetY;
    int32_t scrollX, scrollY;  // in 1/256 pixel
    int32_t callbackCap;
    int32_t callbackCount;     // the head included
    HostDrawCallback* callbacks;
    int32_t keepView;
    int32_t projection;
    MATRIX view[2];
    int32_t keepLightMatrix;
    MATRIX lightMatrix[2];

    void (*setClipPos)(Layer* layer, int32_t x, int32_t y);
    void (*setClipSize)(Layer* layer, int32_t w, int32_t h);
    void (*setOffset)(Layer* layer, int32_t x, int32_t y);
    void (*getScroll)(Layer* layer, Vec2* out);
    void (*setScroll)(Layer* layer, int32_t x, int32_t y);
    void (*addScroll)(Layer* layer, int32_t dx, int32_t dy);
    void (*getViewRect)(Layer* layer, Rect16* rect);
    void (*setBgColor)(Layer* layer, int32_t r, int32_t g, int32_t b);
    void (*draw)(Layer* layer);
    void (*clearOt)(Layer* layer);
    OT_TAG* (*getOtEntry)(Layer* layer, int32_t depth);
    OT_TAG* (*getOtEntryZ)(Layer* layer, int32_t z);
    void* (*getOt)(Layer* layer);
    int32_t (*getOtShift)(Layer* layer);
    void (*allocCallbacks)(Layer* layer, int32_t count);
    void (*addSortedCallback)(Layer* layer, HostDrawFunc func, void* arg, int32_t priority, int32_t param);
    void (*addCallback)(Layer* layer, HostDrawFunc func, void* arg);
    void (*runCallbacks)(Layer* layer);
    void (*loadView)(Layer* layer);
    void (*setKeepView)(Layer* layer, int32_t enable, int32_t projection);
    void (*loadLightMatrix)(Layer* layer);
    void (*setKeepLightMatrix)(Layer* layer, int32_t enable);
    void (*free)(Layer* layer);
};

struct GfxFuncs {
    void (*reset)();
    void (*allocPrimBuffers)(int32_t size);
    void* (*getPrim)();
    void (*setPrim)(void* next);
    void (*freePrimBuffers)();
    void (*startVSync)();
    // `draw` is the root task when it is still alive after the frame's run.
    void (*drawFrame)(const void* draw);
    Layer* (*createLayer)(const RECT* rect, int32_t otShift, int32_t id);
    int32_t (*destroyLayer)(int32_t id);
    void (*setDisplayMode)(int32_t w, int32_t h, int32_t hires, int32_t interlace);
    void (*setDisplayArea)(int32_t x, int32_t y, int32_t w, int32_t h);
    Layer* (*getLayer)(int32_t id);
    void (*moveLayer)(int32_t id, int32_t targetId, int32_t delta);
    int32_t (*getFrameCount)();
    int32_t (*getTime)();
    int32_t (*getFrameTime)();
};

struct GfxState {
    void (*vsyncFunc)(void* arg);
    void* vsyncArg;
    int32_t frameCount;
    int32_t frameCounter;      // 1/256 frame
    int32_t time;
    int32_t timeCounter;       // 1/256 frame
    int32_t frameTime;
    int32_t frameTimeCounter;  // carried fraction, 0-255
    uint8_t* prim;
    uint8_t* primBufs[2];
    int32_t primBufSize;
    int32_t dispBuffer;
    int32_t buffer;
    DISPENV disp[2];
    Layer* layers[GFX_LAYER_SLOTS];
    int32_t layerIds[GFX_LAYER_SLOTS];
    GfxFuncs funcs;
};

extern GfxState GFX;

Layer* createLayer(const RECT* rect, int32_t otShift, int32_t id);
int32_t destroyLayer(int32_t id);
Layer* getLayer(int32_t id);
void moveLayer(int32_t id, int32_t targetId, int32_t delta);

// For a drawer whose packet count has no small bound (text with inserts,
// long sprite frames): once a run has written GFX_PRIM_RUN_CHUNK bytes since
// `*runStart`, hands them back and takes the write position again, so that
// the run stays within the head room `getPrim` guarantees and an overlong
// frame is dropped rather than written past its buffer.
enum { GFX_PRIM_RUN_CHUNK = 65536 };
uint8_t* gfxPrimRun(uint8_t* at, uint8_t** runStart);
