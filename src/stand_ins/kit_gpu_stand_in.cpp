/*
 * Notes the video library calls with their arguments and touches no display or video memory.
 * Nothing waits either: the VSync and DrawSync calls return at once.
 */
#include "stand_ins/kit_gpu_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInSetVideoMode(int32_t mode) { standInNote("SetVideoMode %d", mode); }

void standInResetCallback() { standInNote("ResetCallback"); }

void standInVSync(int32_t mode) { standInNote("VSync %d", mode); }

void standInSetDispMask(int32_t mask) { standInNote("SetDispMask %d", mask); }

void standInResetGraph(int32_t mode) { standInNote("ResetGraph %d", mode); }

// The rectangle is read for the note, so it must not be null.
void standInClearImage(const StandInRect* rect, uint8_t r, uint8_t g, uint8_t b) {
    standInNote("ClearImage %d,%d,%d,%d %d,%d,%d", rect->x, rect->y, rect->w, rect->h, r, g, b);
}

void standInDrawSync(int32_t mode) { standInNote("DrawSync %d", mode); }

void standInPutDispEnv(const void* env) { standInNote("PutDispEnv %p", env); }

// Only the rectangle is noted; the pixels are neither read nor kept.
void standInLoadImage(const StandInRect* rect, const uint32_t* pixels) {
    standInNote("LoadImage %d,%d,%d,%d", rect->x, rect->y, rect->w, rect->h);
}

void standInSetGraphDebug(int32_t level) { standInNote("SetGraphDebug %d", level); }
