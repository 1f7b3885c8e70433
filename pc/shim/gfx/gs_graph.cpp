// Screen set-up, parallel lights and TIM information of the extended
// graphics library.
#include "pc/libgs.h"

#include "kit_record.h"

#include <cstring>

// Holds the light directions and, privately, the light colours, which GsSetFlatLight fills
// together. GsGetTimInfo describes a TIM by pointers into the caller's data, so that data must
// outlive the record.
MATRIX GsLIGHTWSMATRIX;
int32_t GS_FRAME_FLAG;
uint16_t EMPTY_IMAGE[GS_EMPTY_IMAGE_PIXELS];

namespace {

enum { DQA = -4194, DQB = 20971520, FLAG_CLUT = 8 };

MATRIX colorMatrix;

}  // namespace

extern "C" {

void GsInitGraph(int32_t x, int32_t y, int32_t intmode, int32_t dith, int32_t varmmode) {
    kitRecord("GsInitGraph(%d,%d,%d,%d,%d)", x, y, intmode, dith, varmmode);
    GsLIGHTWSMATRIX = MATRIX{};
    colorMatrix = MATRIX{};
    // Must not be 0, because GsGetLw reads a flag of 0 as a changed coordinate system.
    GS_FRAME_FLAG = 1;
}

void GsInit3D() { kitRecord("GsInit3D"); }

void GsSetLightMode(int32_t mode) {}

// Directions far beyond 16 bits still give unit rows: the shifted products
// are formed in 64 bits.
int32_t GsSetFlatLight(int32_t idx, const GsF_LIGHT* light) {
    const int64_t vx = light->vx, vy = light->vy, vz = light->vz;
    const int64_t len = SquareRoot0(vx * vx + vy * vy + vz * vz);
    // A light without direction changes nothing and avoids a division by zero.
    if (len == 0) return -1;
    if (idx >= 0 && idx <= 2) {
        // Rows point against the light, with 4096 as 1.0: direction (0, 0, -100) gives (0, 0,
        // 4096).
        GsLIGHTWSMATRIX.m[idx][0] = (int16_t)(-vx * 4096 / len);
        GsLIGHTWSMATRIX.m[idx][1] = (int16_t)(-vy * 4096 / len);
        GsLIGHTWSMATRIX.m[idx][2] = (int16_t)(-vz * 4096 / len);
        // Colours go into column idx, and 255 maps to exactly 4096.
        colorMatrix.m[0][idx] = (int16_t)((light->r << 12) / 255);
        colorMatrix.m[1][idx] = (int16_t)((light->g << 12) / 255);
        colorMatrix.m[2][idx] = (int16_t)((light->b << 12) / 255);
    }
    SetColorMatrix(&colorMatrix);
    return 0;
}

void GsSetProjection(int32_t h) { SetGeomScreen(h); }

void GsGetTimInfo(const uint32_t* im, GsIMAGE* tim) {
    *tim = GsIMAGE{};
    const uint32_t flags = im[0];
    tim->pmode = flags & 7;
    tim->pixel = EMPTY_IMAGE;
    const uint8_t* block = (const uint8_t*)(im + 1);
    uint16_t head[4];
    if (flags & FLAG_CLUT) {
        uint32_t len;
        memcpy(&len, block, 4);
        memcpy(head, block + 4, sizeof head);
        tim->cx = (int16_t)head[0];
        tim->cy = (int16_t)head[1];
        tim->cw = head[2];
        tim->ch = head[3];
        tim->clut = (uint16_t*)(block + 12);
        // The palette block's length includes its 12-byte header, so this lands on the image
        // block.
        block += len;
    }
    memcpy(head, block + 4, sizeof head);
    // An empty image keeps EMPTY_IMAGE, so pixel is not left null.
    if (!head[2] || !head[3]) return;
    tim->px = (int16_t)head[0];
    tim->py = (int16_t)head[1];
    tim->pw = head[2];
    tim->ph = head[3];
    tim->pixel = (uint16_t*)(block + 12);
}

}  // extern "C"

void hostGeomInit() {
    InitGeom();
    SetDQA(DQA);
    SetDQB(DQB);
}

const MATRIX* gsColorMatrix() { return &colorMatrix; }
