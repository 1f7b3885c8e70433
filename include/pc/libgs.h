// The extended graphics library calls the host serves itself: screen set-up,
// parallel lights, coordinate systems, the view and TIM information, and the
// matrix products the game uses in place of the kit's.
#pragma once

#include <cstdint>

#include "libgte.h"

struct GsCOORDINATE2 {
    uint64_t flg;  // 0: coord changed; the frame flag: workm is valid
    MATRIX coord;
    MATRIX workm;
    void* param;
    GsCOORDINATE2* super;
    GsCOORDINATE2* sub;
};

struct GsRVIEW2 {
    int64_t vpx, vpy, vpz;
    int64_t vrx, vry, vrz;
    int64_t rz;  // screen twist in 1/4096 degree
    GsCOORDINATE2* super;
};

struct GsF_LIGHT {
    int32_t vx, vy, vz;
    uint8_t r, g, b;
};

struct GsIMAGE {
    uint64_t pmode;
    int16_t px, py;
    uint16_t pw, ph;
    uint16_t* pixel;
    int16_t cx, cy;
    uint16_t cw, ch;
    uint16_t* clut;
};

enum { GS_EMPTY_IMAGE_PIXELS = 153600, GS_COORD_CHAIN_MAX = 100 };

extern MATRIX GsWSMATRIX;
extern MATRIX GsLIGHTWSMATRIX;
extern int32_t GS_FRAME_FLAG;
extern uint16_t EMPTY_IMAGE[GS_EMPTY_IMAGE_PIXELS];

extern "C" {

MATRIX* __wrap_MulMatrix(MATRIX* m0, const MATRIX* m1);
MATRIX* __wrap_MulMatrix2(const MATRIX* m0, MATRIX* m1);
MATRIX* __wrap_ScaleMatrix(MATRIX* m, const VECTOR* v);
MATRIX* __wrap_RotMatrixZYX_gte(const SVECTOR* r, MATRIX* m);

void GsInitGraph(int32_t x, int32_t y, int32_t intmode, int32_t dith, int32_t varmmode);
void GsInit3D();
void GsSetLightMode(int32_t mode);
int32_t GsSetFlatLight(int32_t idx, const GsF_LIGHT* light);
void GsMulCoord2(const MATRIX* a, MATRIX* b);
void GsMulCoord3(MATRIX* a, const MATRIX* b);
void GsGetLw(GsCOORDINATE2* coord, MATRIX* out);
int32_t GsSetRefView2(const GsRVIEW2* view);
void GsSetProjection(int32_t h);
void GsGetTimInfo(const uint32_t* im, GsIMAGE* tim);

}  // extern "C"

void hostGeomInit();
// The colour matrix the parallel lights loaded.
const MATRIX* gsColorMatrix();
