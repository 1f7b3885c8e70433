// The battle's interpolation record: vectors blended on the geometry unit
// (GPF with a 12-bit shift, so the unit's 16-bit hold applies) and the three
// eased curves of the effect scripts.
#include "battle/battle_mode/interp.h"

#include "inline_gte.h"

const InterpFuncs FIGHTSTG_interp = {FIGHTSTG_interpNop, FIGHTSTG_lerpVector, FIGHTSTG_ease};

void FIGHTSTG_interpNop() {}

void FIGHTSTG_lerpVector(const SVECTOR* from, const SVECTOR* to, int32_t t, SVECTOR* out) {
    gte_lddp(t);
    gte_ldir((int16_t)(to->vx - from->vx), (int16_t)(to->vy - from->vy), (int16_t)(to->vz - from->vz));
    gte_gpf12();
    out->vx = (int16_t)(from->vx + (int16_t)MFC2(GTE_IR1));
    out->vy = (int16_t)(from->vy + (int16_t)MFC2(GTE_IR2));
    out->vz = (int16_t)(from->vz + (int16_t)MFC2(GTE_IR3));
}

int32_t FIGHTSTG_ease(int32_t curve, int32_t t, int32_t value) {
    int32_t a = t >> 2;
    if (curve == 1) a = (t >> 2) + 1024;
    if (curve == 2) a = t >> 1;
    return (int32_t)((int64_t)value * rsin(a) / 4096);
}
