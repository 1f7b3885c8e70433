// Geometry coprocessor library: fixed-point vectors and matrices (4.12 for
// rotations, 4096 angle units per turn) and the transform calls built on them.
//
// The coprocessor is one register file shared by every caller, as on the
// console: the library calls load the rotation, translation and light
// registers and leave them loaded, and the register moves (MTC2, MFC2, CTC2,
// CFC2) with doCOP2 reach it directly. Main thread only.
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

struct CVECTOR {
    uint8_t r, g, b, cd;
};

struct DVECTOR {
    short vx, vy;
};

// Data registers (MTC2 / MFC2).
enum GteDataReg {
    GTE_VXY0 = 0, GTE_VZ0, GTE_VXY1, GTE_VZ1, GTE_VXY2, GTE_VZ2, GTE_RGBC, GTE_OTZ,
    GTE_IR0, GTE_IR1, GTE_IR2, GTE_IR3, GTE_SXY0, GTE_SXY1, GTE_SXY2, GTE_SXYP,
    GTE_SZ0, GTE_SZ1, GTE_SZ2, GTE_SZ3, GTE_RGB0, GTE_RGB1, GTE_RGB2, GTE_RES1,
    GTE_MAC0, GTE_MAC1, GTE_MAC2, GTE_MAC3, GTE_IRGB, GTE_ORGB, GTE_LZCS, GTE_LZCR,
};

// Control registers (CTC2 / CFC2).
enum GteCtrlReg {
    GTE_R11R12 = 0, GTE_R13R21, GTE_R22R23, GTE_R31R32, GTE_R33, GTE_TRX, GTE_TRY, GTE_TRZ,
    GTE_L11L12, GTE_L13L21, GTE_L22L23, GTE_L31L32, GTE_L33, GTE_RBK, GTE_GBK, GTE_BBK,
    GTE_LR1LR2, GTE_LR3LG1, GTE_LG2LG3, GTE_LB1LB2, GTE_LB3, GTE_RFC, GTE_GFC, GTE_BFC,
    GTE_OFX, GTE_OFY, GTE_H, GTE_DQA, GTE_DQB, GTE_ZSF3, GTE_ZSF4, GTE_FLAG,
};

// Command word fields: bit 19 shifts results right by 12 (sf), bit 10 limits
// IR results to 0 and above (lm); for MVMVA bits 17-18 pick the matrix
// (rotation, light, light colour), bits 15-16 the vector (V0, V1, V2, IR) and
// bits 13-14 the translation (TR, BK, FC, none). Bits 0-5 are the operation.
constexpr uint32_t gteCommand(uint32_t op, int sf, int lm, int mx = 0, int v = 0, int cv = 0)
{
    return (uint32_t(sf & 1) << 19) | (uint32_t(mx & 3) << 17) | (uint32_t(v & 3) << 15) |
           (uint32_t(cv & 3) << 13) | (uint32_t(lm & 1) << 10) | (op & 0x3F);
}

enum GteOp {
    GTE_OP_RTPS = 0x01, GTE_OP_NCLIP = 0x06, GTE_OP_OP = 0x0C, GTE_OP_DPCS = 0x10,
    GTE_OP_INTPL = 0x11, GTE_OP_MVMVA = 0x12, GTE_OP_NCDS = 0x13, GTE_OP_CDP = 0x14,
    GTE_OP_NCDT = 0x16, GTE_OP_NCCS = 0x1B, GTE_OP_CC = 0x1C, GTE_OP_NCS = 0x1E,
    GTE_OP_NCT = 0x20, GTE_OP_SQR = 0x28, GTE_OP_DCPL = 0x29, GTE_OP_DPCT = 0x2A,
    GTE_OP_AVSZ3 = 0x2D, GTE_OP_AVSZ4 = 0x2E, GTE_OP_RTPT = 0x30, GTE_OP_GPF = 0x3D,
    GTE_OP_GPL = 0x3E, GTE_OP_NCCT = 0x3F,
};

// The command words the library itself issues.
constexpr uint32_t GTE_RTPS = gteCommand(GTE_OP_RTPS, 1, 0);
constexpr uint32_t GTE_RTPT = gteCommand(GTE_OP_RTPT, 1, 0);
constexpr uint32_t GTE_NCLIP = gteCommand(GTE_OP_NCLIP, 0, 0);
constexpr uint32_t GTE_AVSZ3 = gteCommand(GTE_OP_AVSZ3, 1, 0);
constexpr uint32_t GTE_AVSZ4 = gteCommand(GTE_OP_AVSZ4, 1, 0);
constexpr uint32_t GTE_NCS = gteCommand(GTE_OP_NCS, 1, 1);
constexpr uint32_t GTE_GPF12 = gteCommand(GTE_OP_GPF, 1, 0);
constexpr uint32_t GTE_SQR12 = gteCommand(GTE_OP_SQR, 1, 1);
// MVMVA rotation x V0 + TR, rotation x V0, rotation x IR (12-bit shift).
constexpr uint32_t GTE_RT_V0_TR = gteCommand(GTE_OP_MVMVA, 1, 0, 0, 0, 0);
constexpr uint32_t GTE_RT_V0 = gteCommand(GTE_OP_MVMVA, 1, 0, 0, 0, 3);
constexpr uint32_t GTE_RT_IR = gteCommand(GTE_OP_MVMVA, 1, 0, 0, 3, 3);

// FLAG register bits.
enum GteFlag : uint32_t {
    GTE_FLAG_IR0 = 1u << 12,
    GTE_FLAG_SY2 = 1u << 13,
    GTE_FLAG_SX2 = 1u << 14,
    GTE_FLAG_MAC0_NEG = 1u << 15,
    GTE_FLAG_MAC0_POS = 1u << 16,
    GTE_FLAG_DIVIDE = 1u << 17,
    GTE_FLAG_SZ_OTZ = 1u << 18,
    GTE_FLAG_COLOR_B = 1u << 19,
    GTE_FLAG_COLOR_G = 1u << 20,
    GTE_FLAG_COLOR_R = 1u << 21,
    GTE_FLAG_IR3 = 1u << 22,
    GTE_FLAG_IR2 = 1u << 23,
    GTE_FLAG_IR1 = 1u << 24,
    GTE_FLAG_MAC3_NEG = 1u << 25,
    GTE_FLAG_MAC2_NEG = 1u << 26,
    GTE_FLAG_MAC1_NEG = 1u << 27,
    GTE_FLAG_MAC3_POS = 1u << 28,
    GTE_FLAG_MAC2_POS = 1u << 29,
    GTE_FLAG_MAC1_POS = 1u << 30,
    GTE_FLAG_ERROR = 1u << 31,
};

extern "C" {

// Register moves and commands.
void MTC2(uint32_t value, int reg);
uint32_t MFC2(int reg);
void CTC2(uint32_t value, int reg);
uint32_t CFC2(int reg);
void doCOP2(uint32_t command);

// The perspective divide: H * 0x10000 / SZ3 to the precision of the console's
// reciprocal table and one Newton step, rounded, at most 0x1FFFF; *overflow
// is set when H >= 2 * SZ3 (the result is then 0x1FFFF).
uint32_t gteDivide(uint32_t h, uint32_t sz3, int* overflow);

// Runs of commands over lists of packed vertices or normals (three 16-bit
// words each, six bytes, any alignment), leaving the registers as the same
// commands issued one by one would: RTPT over each three, RTPS over the rest,
// storing each vertex's SXY and SZ; NCT (shifted, IR held at 0) over each
// three and NCS over the rest, storing each colour word.
void gteProjectRun(const uint8_t* vertices, int32_t count, int32_t* sxy, uint16_t* sz);
void gteNormalColorRun(const uint8_t* normals, int32_t count, uint32_t* rgb);
// Loads SZ1..SZ3 and runs AVSZ3, or SZ0..SZ3 and AVSZ4; returns OTZ.
int32_t gteAverageZ3(uint16_t sz0, uint16_t sz1, uint16_t sz2);
int32_t gteAverageZ4(uint16_t sz0, uint16_t sz1, uint16_t sz2, uint16_t sz3);

// Set-up.
void InitGeom();
void SetGeomOffset(int32_t ofx, int32_t ofy);
void SetGeomScreen(int32_t h);
void SetDQA(int32_t a);
void SetDQB(int32_t b);
void SetRotMatrix(const MATRIX* m);
void SetTransMatrix(const MATRIX* m);
void SetLightMatrix(const MATRIX* m);
void SetColorMatrix(const MATRIX* m);
// Colours 0-255 (the registers hold them in 1/16 steps).
void SetBackColor(int32_t rbk, int32_t gbk, int32_t bbk);
void SetFarColor(int32_t rfc, int32_t gfc, int32_t bfc);
MATRIX* ReadRotMatrix(MATRIX* m);

// Sine and cosine of an angle in 1/4096 turns, 4096 = 1.0.
int32_t rsin(int32_t a);
int32_t rcos(int32_t a);
// Integer square root (rounded down) of a 64-bit value; 0 for a <= 0.
int64_t SquareRoot0(int64_t a);

// Rotation matrices. RotMatrix is Rx Ry Rz, RotMatrixYXZ Ry Rx Rz,
// RotMatrixZYX_gte Rz Ry Rx (rightmost applied first); translations kept.
MATRIX* RotMatrix(const SVECTOR* r, MATRIX* m);
MATRIX* RotMatrixYXZ(const SVECTOR* r, MATRIX* m);
MATRIX* RotMatrixZYX_gte(const SVECTOR* r, MATRIX* m);
// m = R(axis, angle) x m.
MATRIX* RotMatrixX(int32_t r, MATRIX* m);
MATRIX* RotMatrixY(int32_t r, MATRIX* m);
MATRIX* RotMatrixZ(int32_t r, MATRIX* m);

// Products of rotation parts on the coprocessor (each element shifted right 12
// and saturated to 16 bits); they leave m0 loaded as the rotation matrix.
MATRIX* MulMatrix0(const MATRIX* m0, const MATRIX* m1, MATRIX* m2); // m2 = m0 x m1
MATRIX* MulMatrix(MATRIX* m0, const MATRIX* m1);                    // m0 = m0 x m1
MATRIX* MulMatrix2(const MATRIX* m0, MATRIX* m1);                   // m1 = m0 x m1
// Column j times v[j] / 4096, in 32 bits, stored in 16 bits without saturation.
MATRIX* ScaleMatrix(MATRIX* m, const VECTOR* v);
MATRIX* TransMatrix(MATRIX* m, const VECTOR* v);

// Vector transforms by a rotation part (12-bit shift, no translation).
VECTOR* ApplyMatrix(const MATRIX* m, const SVECTOR* v, VECTOR* r);
SVECTOR* ApplyMatrixSV(const MATRIX* m, const SVECTOR* v, SVECTOR* r);
VECTOR* ApplyMatrixLV(const MATRIX* m, const VECTOR* v, VECTOR* r);
VECTOR* ApplyRotMatrix(const SVECTOR* v, VECTOR* r);

// Transforms through the loaded rotation and translation.
void RotTrans(const SVECTOR* v, VECTOR* r, int32_t* flag);
// Projects v: *sxy = screen x | y << 16, *p = depth-cue IR0, *flag = FLAG;
// returns SZ3 / 4.
int32_t RotTransPers(const SVECTOR* v, int32_t* sxy, int32_t* p, int32_t* flag);
// Projects three points; returns the AVSZ3 ordering-table index.
int32_t RotTransPers3(const SVECTOR* v0, const SVECTOR* v1, const SVECTOR* v2, int32_t* sxy0,
                      int32_t* sxy1, int32_t* sxy2, int32_t* p, int32_t* flag);
// Twice the signed area of a screen triangle (NCLIP).
int32_t NormalClip(int32_t sxy0, int32_t sxy1, int32_t sxy2);

} // extern "C"
