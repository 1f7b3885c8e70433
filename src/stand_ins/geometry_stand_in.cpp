#include "stand_ins/geometry_stand_in.h"

#include "kit_record.h"

void standInGsInitGraph(int32_t x, int32_t y, int32_t intmode, int32_t dith, int32_t varmmode) {
    kitRecord("GsInitGraph(%d,%d,%d,%d,%d)", x, y, intmode, dith, varmmode);
}

void standInGsInit3D() { kitRecord("GsInit3D"); }

const uint32_t* standInGsGetTimInfoPixels(const uint32_t* tim) {
    kitRecord("GsGetTimInfo(%p)", (const void*)tim);
    return nullptr;
}
