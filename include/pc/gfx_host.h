// The host side of the graphics module: the functions that fill the slots of
// `GFX` and of every `Layer`, the packet buffers, the frame and its clock.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/gfx.h"

enum {
    GFX_PRIM_BUFFER_MIN = 8388608,
    GFX_PRIM_HEADROOM = 1048576,
    GFX_FRAME_STEP_60 = 256,
    GFX_FRAME_STEP_50 = 307,
    GFX_MIRROR_SLOTS = 30,
};

// Non-zero at 60 Hz; set from QZK_REFRESH by pcRefreshInit.
extern int32_t NTSC_MODE;

void hostResetGraphics();
Layer* hostNewLayer(const DRAWENV* env, int32_t otShift);

void hostAllocPrimBuffers(int32_t size);
void* hostGetPrim();
void hostSetPrim(void* next);
void hostFreePrimBuffers();
// Counters of the packet buffers since they were allocated.
int32_t hostPrimOverflowed();
int64_t hostPrimOverflowCount();
int32_t hostPrimHighWater();
void hostPrimFrameEnd();

void hostStartVSync();
void hostDrawFrame(const void* draw);
void hostSetDisplayMode(int32_t w, int32_t h, int32_t hires, int32_t interlace);
void hostSetDisplayArea(int32_t x, int32_t y, int32_t w, int32_t h);
int32_t hostGetFrameCount();
int32_t hostGetTime();
int32_t hostGetFrameTime();
int32_t hostVsyncStep();
void pcRefreshInit();

// Puts the game's packets linked through the layer's word-wide mirror in
// front of what is linked at the same depth of its ordering table.
void hostOtMirrorMerge(Layer* layer);
// The mirror table the game links into, or null when the layer has none.
uintptr_t* hostOtMirrorWords(Layer* layer);

// The layer's environment as it is applied this frame.
DRAWENV hostLayerEnvForFrame(const Layer* layer, int32_t id);
// 1 when the battle runs its frame time faster this frame.
int32_t battleSpeedGate();

// Word i of a packet after its tag; 0 past the packet's length.
inline uint32_t hostPacketWord(const P_TAG* p, uint32_t i) {
    if (i >= p->len) return 0;
    uint32_t w;
    memcpy(&w, (const uint8_t*)p + sizeof(P_TAG) + 4 * i, sizeof w);
    return w;
}

// Visits the packets of a layer's ordering table from its last entry, the
// table's own entries included (visit(packet, index along the chain)), to
// the terminator, within a step bound so that a broken chain cannot hang.
template <typename Visit>
void hostOtWalk(const Layer* layer, int64_t maxSteps, Visit visit) {
    const P_TAG* p = &layer->ot[GFX.buffer][layer->otLen - 1];
    for (int64_t n = 0; n < maxSteps && p->addr && p->addr != TERMPRIM_ADDR; n++) {
        p = (const P_TAG*)p->addr;
        visit(const_cast<P_TAG*>(p), (int32_t)n);
    }
}
