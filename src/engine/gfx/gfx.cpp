#include "engine/gfx.h"

#include <cstdio>

#include "engine/heap.h"
#include "pc/gfx_host.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

GfxState makeGfx() {
    GfxState g = {};
    g.funcs = {hostResetGraphics, hostAllocPrimBuffers, hostGetPrim,    hostSetPrim,         hostFreePrimBuffers,
               hostStartVSync,    hostDrawFrame,        createLayer,    destroyLayer,        hostSetDisplayMode,
               hostSetDisplayArea, getLayer,            moveLayer,      hostGetFrameCount,   hostGetTime,
               hostGetFrameTime};
    return g;
}

}  // namespace

GfxState GFX = makeGfx();

namespace {

// Id 0 stands for "no layer": looking it up finds the first empty slot.
int findSlot(int32_t id) {
    for (int i = 0; i < GFX_LAYER_SLOTS; i++) {
        if (id == 0 ? GFX.layers[i] == nullptr : GFX.layers[i] && GFX.layerIds[i] == id) return i;
    }
    return -1;
}

int layerCount() {
    int n = 0;
    while (n < GFX_LAYER_SLOTS && GFX.layers[n]) n++;
    return n;
}

void removeSlot(int slot) {
    for (int i = slot; i < GFX_LAYER_SLOTS - 1; i++) {
        GFX.layers[i] = GFX.layers[i + 1];
        GFX.layerIds[i] = GFX.layerIds[i + 1];
    }
    GFX.layers[GFX_LAYER_SLOTS - 1] = nullptr;
    GFX.layerIds[GFX_LAYER_SLOTS - 1] = 0;
}

void destroySlot(int slot) {
    Layer* layer = GFX.layers[slot];
    layer->free(layer);
    HEAP.free(layer);
    removeSlot(slot);
}

}  // namespace

Layer* createLayer(const RECT* rect, int32_t otShift, int32_t id) {
    int slot = findSlot(0);
    if (slot < 0) {
        fprintf(stderr, "gfx: no free layer slot for id 0x%X\n", id);
        return nullptr;
    }
    if (!rect || otShift < GFX_OT_SHIFT_MIN || otShift > GFX_OT_SHIFT_MAX) {
        fprintf(stderr, "gfx: layer id 0x%X asks for an ordering-table shift of %d; 1 to 12 are possible\n", id,
                otShift);
        return nullptr;
    }
    DRAWENV env;
    SetDefDrawEnv(&env, rect->x, rect->y, rect->w, rect->h);
    Layer* layer = hostNewLayer(&env, otShift);
    if (!layer) {
        fprintf(stderr, "gfx: no memory for layer id 0x%X\n", id);
        return nullptr;
    }
    GFX.layerIds[slot] = id;
    GFX.layers[slot] = layer;
    if (plogOn(kLogGfx, PLOG_TRACE))
        plogLine(kLogGfx, "gfx: layer id 0x%X, %dx%d at %d,%d, OT %d entries\n", id, rect->w, rect->h, rect->x, rect->y,
                 layer->otLen);
    return layer;
}

int32_t destroyLayer(int32_t id) {
    int slot = findSlot(id);
    if (slot < 0 || !GFX.layers[slot]) return 0;
    destroySlot(slot);
    return 1;
}

Layer* getLayer(int32_t id) {
    int slot = findSlot(id);
    return slot < 0 ? nullptr : GFX.layers[slot];
}

// The target position is kept inside the occupied slots so that the table
// stays without gaps whatever delta the caller gives.
void moveLayer(int32_t id, int32_t targetId, int32_t delta) {
    int from = findSlot(id), target = findSlot(targetId);
    if (from < 0 || target < 0 || !GFX.layers[from] || !GFX.layers[target]) return;
    int64_t to = (int64_t)target + delta;
    Layer* layer = GFX.layers[from];
    removeSlot(from);
    int last = layerCount();
    if (to < 0) to = 0;
    if (to > last) to = last;
    for (int i = last; i > to; i--) {
        GFX.layers[i] = GFX.layers[i - 1];
        GFX.layerIds[i] = GFX.layerIds[i - 1];
    }
    GFX.layers[to] = layer;
    GFX.layerIds[to] = id;
}

uint8_t* gfxPrimRun(uint8_t* at, uint8_t** runStart) {
    if (at - *runStart < GFX_PRIM_RUN_CHUNK) return at;
    GFX.funcs.setPrim(at);
    at = (uint8_t*)GFX.funcs.getPrim();
    *runStart = at;
    return at;
}

// Slot by slot rather than by id, so that a layer made with id 0 goes too.
// A vertical-blank hook a mode installed points into the mode's memory, which
// goes with the mode: it is dropped here too.
void hostResetGraphics() {
    GFX.vsyncFunc = nullptr;
    GFX.vsyncArg = nullptr;
    for (int slot = 0; slot < GFX_LAYER_SLOTS;) {
        if (GFX.layers[slot])
            destroySlot(slot);
        else
            slot++;
    }
}
