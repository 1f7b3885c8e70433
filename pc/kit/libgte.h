// Geometry coprocessor library: fixed-point vectors and matrices (4.12 for
// rotations, 4096 angle units per turn) and the transform calls built on them.
#pragma once

#include <cstdint>

struct SVECTOR {
    short vx, vy, vz, pad;
};

struct VECTOR {
    int32_t vx, vy, vz, pad;
};

struct MATRIX {
    short m[3][3];
    int32_t t[3];
};
