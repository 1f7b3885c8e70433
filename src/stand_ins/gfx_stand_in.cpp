/*
 * Notes the display calls and draws nothing. The queries return fixed values: NTSC mode is 1, the
 * time stays 0 and a frame lasts 1.
 */
#include "stand_ins/gfx_stand_in.h"

#include "stand_ins/stand_in_calls.h"

namespace {
int32_t dispEnvs[2];
}

int32_t standInNtscMode() { return 1; }

void standInGfxReset() { standInNote("GFX.reset"); }

void standInGfxStartVSync() { standInNote("GFX.startVSync"); }

void standInGfxSetDisplayMode(int32_t w, int32_t h, int32_t hires, int32_t interlace) {
    standInNote("GFX.setDisplayMode %d,%d,%d,%d", w, h, hires, interlace);
}

// The address stays valid for the whole run, but nothing fills in the storage behind it.
const void* standInGfxFirstDispEnv() { return &dispEnvs[0]; }

void standInGfxFreePrimBuffers() { standInNote("GFX.freePrimBuffers"); }

void standInGfxDrawFrame(Task* root) { standInNote("GFX.drawFrame %p", (void*)root); }

int32_t hostGetTime() { return 0; }

int32_t hostGetFrameTime() { return 1; }
