// The interpolation record the battle's cameras, lights, stage and effect
// scripts share: a vector blend on the geometry unit and eased curves.
#pragma once

#include <cstdint>

#include "libgte.h"

struct InterpFuncs {
    void (*nop)();
    void (*lerp)(const SVECTOR* from, const SVECTOR* to, int32_t t, SVECTOR* out);
    int32_t (*ease)(int32_t curve, int32_t t, int32_t value);
};

extern const InterpFuncs FIGHTSTG_interp;

void FIGHTSTG_interpNop();
// from + (to - from) x t / 4096 per component, t in 0-4096: the difference
// taken in 16 bits, the product held in 16 bits as the geometry unit holds it.
void FIGHTSTG_lerpVector(const SVECTOR* from, const SVECTOR* to, int32_t t, SVECTOR* out);
// value x sin of the curve's angle at t: 0 rises, 1 falls, 2 rises and falls.
int32_t FIGHTSTG_ease(int32_t curve, int32_t t, int32_t value);
// A fade time of 0 counts as 1.
inline int32_t battleFadeTime(int32_t time) { return time == 0 ? 1 : time; }
