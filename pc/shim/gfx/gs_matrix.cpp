// Matrix products the game uses in place of the kit's: products formed in 64
// bits and saturated, scaling wrapped in 16 bits, rotations Z Y X.
#include "pc/libgs.h"

namespace {

int16_t saturate16(int64_t v) { return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The output may be either input.
void mulRot(const MATRIX* a, const MATRIX* b, MATRIX* out) {
    MATRIX r = *out;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            int64_t sum = 0;
            for (int k = 0; k < 3; k++) sum += (int64_t)a->m[i][k] * b->m[k][j];
            r.m[i][j] = saturate16(sum >> 12);
        }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out->m[i][j] = r.m[i][j];
}

// Sine is odd, cosine even.
void sinCos(int32_t a, int32_t* s, int32_t* c) {
    const int32_t index = (a < 0 ? -a : a) & 0xFFF;
    *s = rsin(index);
    *c = rcos(index);
    if (a < 0) *s = -*s;
}

}  // namespace

extern "C" {

MATRIX* __wrap_MulMatrix(MATRIX* m0, const MATRIX* m1) {
    mulRot(m0, m1, m0);
    return m0;
}

MATRIX* __wrap_MulMatrix2(const MATRIX* m0, MATRIX* m1) {
    mulRot(m0, m1, m1);
    return m1;
}

// The console's product wraps in 32 bits and is stored without saturation.
MATRIX* __wrap_ScaleMatrix(MATRIX* m, const VECTOR* v) {
    const int32_t s[3] = {v->vx, v->vy, v->vz};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            const int32_t p = (int32_t)((uint32_t)(int32_t)m->m[i][j] * (uint32_t)s[j]);
            m->m[i][j] = (int16_t)(p >> 12);
        }
    return m;
}

MATRIX* __wrap_RotMatrixZYX_gte(const SVECTOR* r, MATRIX* m) {
    int32_t sx, cx, sy, cy, sz, cz;
    sinCos(r->vx, &sx, &cx);
    sinCos(r->vy, &sy, &cy);
    sinCos(r->vz, &sz, &cz);
    const int32_t sxsy = (sx * sy) >> 12, cxsy = (cx * sy) >> 12;
    m->m[0][0] = (int16_t)((cz * cy) >> 12);
    m->m[0][1] = (int16_t)(((sxsy * cz) >> 12) - ((cx * sz) >> 12));
    m->m[0][2] = (int16_t)(((cxsy * cz) >> 12) + ((sx * sz) >> 12));
    m->m[1][0] = (int16_t)((sz * cy) >> 12);
    m->m[1][1] = (int16_t)(((sxsy * sz) >> 12) + ((cx * cz) >> 12));
    m->m[1][2] = (int16_t)(((cxsy * sz) >> 12) - ((sx * cz) >> 12));
    m->m[2][0] = (int16_t)-sy;
    m->m[2][1] = (int16_t)((cy * sx) >> 12);
    m->m[2][2] = (int16_t)((cy * cx) >> 12);
    return m;
}

}  // extern "C"
