// Short forms of the coprocessor's register moves and commands, for code that
// drives the geometry unit step by step.
#pragma once

#include "libgte.h"

// Wraps single coprocessor steps so that a caller can load inputs, issue a command and store its
// results by hand. The loaders fill vector, colour, screen and depth registers, the short command
// forms run on them, and the gte_st functions copy results out. Everything passes through the one
// shared register set, so results must be stored before another command overwrites them.
inline void gte_ldv(int n, const SVECTOR* v)
{
    // x takes the low half and y the high half; the casts keep a negative x out of y. Each vector
    // owns two registers, hence the step of 2 * n, and n must be 0 to 2.
    MTC2(uint32_t(uint16_t(v->vx)) | uint32_t(uint16_t(v->vy)) << 16, GTE_VXY0 + 2 * n);
    MTC2(uint32_t(int32_t(v->vz)), GTE_VZ0 + 2 * n);
}
inline void gte_ldv0(const SVECTOR* v) { gte_ldv(0, v); }
inline void gte_ldv1(const SVECTOR* v) { gte_ldv(1, v); }
inline void gte_ldv2(const SVECTOR* v) { gte_ldv(2, v); }
inline void gte_ldv3(const SVECTOR* v0, const SVECTOR* v1, const SVECTOR* v2)
{
    gte_ldv(0, v0);
    gte_ldv(1, v1);
    gte_ldv(2, v2);
}
// IR0, the interpolation factor of GPF / GPL and the depth-cue commands.
inline void gte_lddp(int32_t t) { MTC2(uint32_t(t), GTE_IR0); }
// Loads the vector that gte_rtir multiplies by the rotation matrix.
inline void gte_ldir(int32_t x, int32_t y, int32_t z)
{
    MTC2(uint32_t(x), GTE_IR1);
    MTC2(uint32_t(y), GTE_IR2);
    MTC2(uint32_t(z), GTE_IR3);
}
inline void gte_ldsv(const SVECTOR* v) { gte_ldir(v->vx, v->vy, v->vz); }
// Red sits in the lowest byte and cd in the highest, the same order gte_strgb unpacks.
inline void gte_ldrgb(const CVECTOR* c)
{
    MTC2(uint32_t(c->r) | uint32_t(c->g) << 8 | uint32_t(c->b) << 16 | uint32_t(c->cd) << 24, GTE_RGBC);
}
inline void gte_ldsxy3(int32_t a, int32_t b, int32_t c)
{
    MTC2(uint32_t(a), GTE_SXY0);
    MTC2(uint32_t(b), GTE_SXY1);
    MTC2(uint32_t(c), GTE_SXY2);
}
inline void gte_ldsz3(int32_t a, int32_t b, int32_t c)
{
    MTC2(uint32_t(a), GTE_SZ1);
    MTC2(uint32_t(b), GTE_SZ2);
    MTC2(uint32_t(c), GTE_SZ3);
}
// Four depths for gte_avsz4; gte_avsz3 averages only SZ1 to SZ3, which gte_ldsz3 fills.
inline void gte_ldsz4(int32_t a, int32_t b, int32_t c, int32_t d)
{
    MTC2(uint32_t(a), GTE_SZ0);
    gte_ldsz3(b, c, d);
}
inline void gte_SetRotMatrix(const MATRIX* m) { SetRotMatrix(m); }
inline void gte_SetTransMatrix(const MATRIX* m) { SetTransMatrix(m); }
inline void gte_SetLightMatrix(const MATRIX* m) { SetLightMatrix(m); }
inline void gte_SetColorMatrix(const MATRIX* m) { SetColorMatrix(m); }

inline void gte_rtps() { doCOP2(GTE_RTPS); }
inline void gte_rtpt() { doCOP2(GTE_RTPT); }
inline void gte_nclip() { doCOP2(GTE_NCLIP); }
inline void gte_avsz3() { doCOP2(GTE_AVSZ3); }
inline void gte_avsz4() { doCOP2(GTE_AVSZ4); }
inline void gte_ncs() { doCOP2(GTE_NCS); }
inline void gte_gpf12() { doCOP2(GTE_GPF12); }
inline void gte_sqr12() { doCOP2(GTE_SQR12); }
inline void gte_rtv0() { doCOP2(GTE_RT_V0); }
inline void gte_rtv0tr() { doCOP2(GTE_RT_V0_TR); }
inline void gte_rtir() { doCOP2(GTE_RT_IR); }

// SXY2 is the newest screen point: the one from gte_rtps, or the third from gte_rtpt.
inline void gte_stsxy(int32_t* a) { *a = int32_t(MFC2(GTE_SXY2)); }
inline void gte_stsxy3(int32_t* a, int32_t* b, int32_t* c)
{
    *a = int32_t(MFC2(GTE_SXY0));
    *b = int32_t(MFC2(GTE_SXY1));
    *c = int32_t(MFC2(GTE_SXY2));
}
inline void gte_stsz(int32_t* a) { *a = int32_t(MFC2(GTE_SZ3)); }
inline void gte_stotz(int32_t* a) { *a = int32_t(MFC2(GTE_OTZ)); }
// After gte_nclip, MAC0 holds a signed value whose sign tells the winding of the three screen
// points.
inline void gte_stopz(int32_t* a) { *a = int32_t(MFC2(GTE_MAC0)); }
inline void gte_stdp(int32_t* a) { *a = int32_t(MFC2(GTE_IR0)); }
inline void gte_stflg(int32_t* a) { *a = int32_t(CFC2(GTE_FLAG)); }
// MAC1 to MAC3 keep 32-bit results, while gte_stsv reads the 16-bit IR forms.
inline void gte_stlvnl(VECTOR* v)
{
    v->vx = int32_t(MFC2(GTE_MAC1));
    v->vy = int32_t(MFC2(GTE_MAC2));
    v->vz = int32_t(MFC2(GTE_MAC3));
}
inline void gte_stsv(SVECTOR* v)
{
    v->vx = short(MFC2(GTE_IR1));
    v->vy = short(MFC2(GTE_IR2));
    v->vz = short(MFC2(GTE_IR3));
}
inline void gte_strgb(CVECTOR* c)
{
    uint32_t w = MFC2(GTE_RGB2);
    c->r = uint8_t(w);
    c->g = uint8_t(w >> 8);
    c->b = uint8_t(w >> 16);
    c->cd = uint8_t(w >> 24);
}
