// Stand-in for the kit's graphics and system calls, until the kit exists.
#pragma once

#include <cstdint>

struct StandInRect {
    int16_t x, y, w, h;
};

void standInSetVideoMode(int32_t mode);
void standInResetCallback();
void standInVSync(int32_t mode);
void standInSetDispMask(int32_t mask);
void standInResetGraph(int32_t mode);
void standInClearImage(const StandInRect* rect, uint8_t r, uint8_t g, uint8_t b);
void standInDrawSync(int32_t mode);
void standInPutDispEnv(const void* env);
void standInLoadImage(const StandInRect* rect, const uint32_t* pixels);
void standInSetGraphDebug(int32_t level);
