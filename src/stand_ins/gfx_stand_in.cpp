#include "stand_ins/gfx_stand_in.h"

#include "kit_record.h"

namespace {
DISPENV dispEnvs[2];
}

int32_t standInNtscMode() { return 1; }

void standInGfxReset() { kitRecord("GFX.reset"); }

void standInGfxStartVSync() { kitRecord("GFX.startVSync"); }

void standInGfxSetDisplayMode(int32_t w, int32_t h, int32_t hires, int32_t interlace) {
    kitRecord("GFX.setDisplayMode(%d,%d,%d,%d)", w, h, hires, interlace);
}

DISPENV* standInGfxFirstDispEnv() { return &dispEnvs[0]; }

void standInGfxFreePrimBuffers() { kitRecord("GFX.freePrimBuffers"); }

void standInGfxDrawFrame(Task* root) { kitRecord("GFX.drawFrame(%p)", (void*)root); }

int32_t hostGetTime() { return 0; }
