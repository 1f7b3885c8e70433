/*
 * Notes the geometry setup calls with their arguments and sets nothing up. The pixel lookup does
 * not read the image and returns null.
 */
#include "stand_ins/geometry_stand_in.h"

#include "stand_ins/stand_in_calls.h"

void standInGsInitGraph(int32_t x, int32_t y, int32_t intmode, int32_t dith, int32_t varmmode) {
    standInNote("GsInitGraph %d,%d,%d,%d,%d", x, y, intmode, dith, varmmode);
}

void standInGsInit3D() { standInNote("GsInit3D"); }

void standInInitGeom() { standInNote("InitGeom"); }

const uint32_t* standInGsGetTimInfoPixels(const uint32_t* tim) {
    standInNote("GsGetTimInfo %p", (const void*)tim);
    return nullptr;
}
