// The geometry library calls: set-up of the coprocessor's registers, the sine
// table, rotation matrices, and the transforms, which run on the coprocessor so
// that they saturate and leave its registers as the console's library did.
#include "inline_gte.h"
#include "libgte.h"

#include <array>
#include <cstddef>
#include <cmath>

namespace {

// Quarter-turn sine table, 1024 steps per quarter, 4096 = 1.0.
const std::array<int16_t, 1025>& quarterSine()
{
    // A function-local static is built once, on the first call, and then shared. One step is
    // pi/2048 radians, so index 1024 is the quarter turn; 4096 still fits an int16_t.
    static const std::array<int16_t, 1025> t = [] {
        std::array<int16_t, 1025> q{};
        const double step = std::acos(-1.0) / 2048.0;
        for (int i = 0; i <= 1024; i++)
            q[size_t(i)] = int16_t(std::lround(4096.0 * std::sin(step * i)));
        q[1024] = 4096;
        return q;
    }();
    return t;
}

// Folds a whole turn of 4096 steps onto the quarter table. The second quarter reads the table
// backwards and the last two repeat the first two negated. Index 1536 reads q[512] = 2896, and
// index 3584 gives -2896. The mask lets any 32-bit index wrap, so the table is never read past
// 1024.
int32_t sinIndex(uint32_t i)
{
    const auto& q = quarterSine();
    i &= 0xFFF;
    if (i <= 1024)
        return q[i];
    if (i <= 2048)
        return q[2048 - i];
    if (i <= 3072)
        return -q[i - 2048];
    return -q[4096 - i];
}

// Negating in unsigned arithmetic keeps INT32_MIN defined: it yields 0x80000000, where a signed
// negation would overflow.
uint32_t magnitude(int32_t a)
{
    return a < 0 ? 0u - uint32_t(a) : uint32_t(a);
}

struct SinCos {
    int32_t s, c;
};

SinCos sinCos(int32_t a)
{
    return {rsin(a), rcos(a)};
}

// Product of two numbers with 12 fraction bits. Sines and cosines stay within 4096, so the product
// is at most 2^24 and fits. The shift rounds towards minus infinity, so where the minus sign
// stands matters: -mul12(2896, 2896) is -2047, but mul12(-2896, 2896) is -2048.
int32_t mul12(int32_t a, int32_t b)
{
    return (a * b) >> 12;
}

// Fills five consecutive control registers from the nine elements in row order, two to a register
// with the earlier one in the low half. The uint16_t casts keep a negative low element from
// spilling its sign into its neighbour: -4096 and 4096 pack to 0x1000F000. The ninth element goes
// alone, sign-extended.
void loadMatrix(const MATRIX* m, int firstReg)
{
    const short* e = &m->m[0][0];
    for (int r = 0; r < 4; r++)
        CTC2(uint32_t(uint16_t(e[2 * r])) | uint32_t(uint16_t(e[2 * r + 1])) << 16, firstReg + r);
    CTC2(uint32_t(int32_t(e[8])), firstReg + 4);
}

// m = R x m for a rotation R about one axis: rows a and b mix, the third stays.
MATRIX* rotateRows(MATRIX* m, int32_t angle, int a, int b, int sign)
{
    SinCos sc = sinCos(angle);
    int32_t s = sign * sc.s;
    for (int j = 0; j < 3; j++) {
        // Both old values are taken first, because row b needs row a as it was before the write.
        int32_t ra = m->m[a][j], rb = m->m[b][j];
        m->m[a][j] = short((sc.c * ra - s * rb) >> 12);
        m->m[b][j] = short((s * ra + sc.c * rb) >> 12);
    }
    return m;
}

} // namespace

// Sine is odd, so a negative angle is looked up by its magnitude and the result negated.
int32_t rsin(int32_t a)
{
    if (a < 0)
        return -sinIndex(magnitude(a));
    return sinIndex(uint32_t(a));
}

// Cosine is even and runs a quarter turn ahead of sine. Angle 4095 becomes index 5119, which
// sinIndex wraps to 1023.
int32_t rcos(int32_t a)
{
    return sinIndex((magnitude(a) & 0xFFF) + 1024);
}

// Integer square root, rounded down; zero and negative input give 0. A double can't hold every
// 64-bit value, so its root is only a first guess that the two loops correct. They compare by
// division because r * r could overflow. For 24 the guess 4 stands, since 5 > 24 / 5.
int64_t SquareRoot0(int64_t a)
{
    if (a <= 0)
        return 0;
    int64_t r = int64_t(std::sqrt(double(a)));
    while (r > 0 && r > a / r)
        r--;
    while ((r + 1) <= a / (r + 1))
        r++;
    return r;
}

// The offset registers carry 16 fraction bits, so 160 is stored as 0x00A00000. The unsigned cast
// keeps the shift of a negative offset well defined.
void SetGeomOffset(int32_t ofx, int32_t ofy)
{
    CTC2(uint32_t(ofx) << 16, GTE_OFX);
    CTC2(uint32_t(ofy) << 16, GTE_OFY);
}

void SetGeomScreen(int32_t h)
{
    CTC2(uint32_t(h), GTE_H);
}

void SetDQA(int32_t a)
{
    CTC2(uint32_t(a), GTE_DQA);
}

void SetDQB(int32_t b)
{
    CTC2(uint32_t(b), GTE_DQB);
}

// Loads only the 3x3 part. The translation registers keep their old values until SetTransMatrix is
// called.
void SetRotMatrix(const MATRIX* m)
{
    loadMatrix(m, GTE_R11R12);
}

void SetTransMatrix(const MATRIX* m)
{
    for (int i = 0; i < 3; i++)
        CTC2(uint32_t(m->t[i]), GTE_TRX + i);
}

void SetLightMatrix(const MATRIX* m)
{
    loadMatrix(m, GTE_L11L12);
}

void SetColorMatrix(const MATRIX* m)
{
    loadMatrix(m, GTE_LR1LR2);
}

// Colours are 0-255; the registers hold them in 1/16 steps.
void SetBackColor(int32_t rbk, int32_t gbk, int32_t bbk)
{
    CTC2(uint32_t(rbk) << 4, GTE_RBK);
    CTC2(uint32_t(gbk) << 4, GTE_GBK);
    CTC2(uint32_t(bbk) << 4, GTE_BBK);
}

void SetFarColor(int32_t rfc, int32_t gfc, int32_t bfc)
{
    CTC2(uint32_t(rfc) << 4, GTE_RFC);
    CTC2(uint32_t(gfc) << 4, GTE_GFC);
    CTC2(uint32_t(bfc) << 4, GTE_BFC);
}

// Undoes SetRotMatrix and SetTransMatrix: each register splits into its low and high halves, and
// the short casts bring the signs back.
MATRIX* ReadRotMatrix(MATRIX* m)
{
    short* e = &m->m[0][0];
    for (int r = 0; r < 4; r++) {
        uint32_t w = CFC2(GTE_R11R12 + r);
        e[2 * r] = short(w);
        e[2 * r + 1] = short(w >> 16);
    }
    e[8] = short(CFC2(GTE_R33));
    for (int i = 0; i < 3; i++)
        m->t[i] = int32_t(CFC2(GTE_TRX + i));
    return m;
}

// Builds Rx * Ry * Rz, so a vector is turned about Z first, then Y, then X. Only the 3x3 part is
// written; m->t is left alone.
MATRIX* RotMatrix(const SVECTOR* r, MATRIX* m)
{
    auto [sx, cx] = sinCos(r->vx);
    auto [sy, cy] = sinCos(r->vy);
    auto [sz, cz] = sinCos(r->vz);
    int32_t sxsy = mul12(sx, sy), cxsy = mul12(cx, sy);
    m->m[0][0] = short(mul12(cy, cz));
    m->m[0][1] = short(-mul12(cy, sz));
    m->m[0][2] = short(sy);
    m->m[1][0] = short(mul12(cx, sz) + mul12(sxsy, cz));
    m->m[1][1] = short(mul12(cx, cz) - mul12(sxsy, sz));
    m->m[1][2] = short(-mul12(sx, cy));
    m->m[2][0] = short(mul12(sx, sz) - mul12(cxsy, cz));
    m->m[2][1] = short(mul12(sx, cz) + mul12(cxsy, sz));
    m->m[2][2] = short(mul12(cx, cy));
    return m;
}

// Builds Ry * Rx * Rz: Z acts first, then X, then Y.
MATRIX* RotMatrixYXZ(const SVECTOR* r, MATRIX* m)
{
    auto [sx, cx] = sinCos(r->vx);
    auto [sy, cy] = sinCos(r->vy);
    auto [sz, cz] = sinCos(r->vz);
    int32_t sysx = mul12(sy, sx), cysx = mul12(cy, sx);
    m->m[0][0] = short(mul12(cy, cz) + mul12(sysx, sz));
    m->m[0][1] = short(mul12(sysx, cz) - mul12(cy, sz));
    m->m[0][2] = short(mul12(sy, cx));
    m->m[1][0] = short(mul12(cx, sz));
    m->m[1][1] = short(mul12(cx, cz));
    m->m[1][2] = short(-sx);
    m->m[2][0] = short(mul12(cysx, sz) - mul12(sy, cz));
    m->m[2][1] = short(mul12(sy, sz) + mul12(cysx, cz));
    m->m[2][2] = short(mul12(cy, cx));
    return m;
}

// Builds Rz * Ry * Rx: X acts first, then Y, then Z.
MATRIX* RotMatrixZYX_gte(const SVECTOR* r, MATRIX* m)
{
    auto [sx, cx] = sinCos(r->vx);
    auto [sy, cy] = sinCos(r->vy);
    auto [sz, cz] = sinCos(r->vz);
    int32_t sxsy = mul12(sx, sy), cxsy = mul12(cx, sy);
    m->m[0][0] = short(mul12(cz, cy));
    m->m[0][1] = short(mul12(sxsy, cz) - mul12(cx, sz));
    m->m[0][2] = short(mul12(cxsy, cz) + mul12(sx, sz));
    m->m[1][0] = short(mul12(sz, cy));
    m->m[1][1] = short(mul12(sxsy, sz) + mul12(cx, cz));
    m->m[1][2] = short(mul12(cxsy, sz) - mul12(sx, cz));
    m->m[2][0] = short(-sy);
    m->m[2][1] = short(mul12(cy, sx));
    m->m[2][2] = short(mul12(cy, cx));
    return m;
}

MATRIX* RotMatrixX(int32_t r, MATRIX* m)
{
    return rotateRows(m, r, 1, 2, 1);
}

// The sign is reversed because a turn about Y has its positive sine in row 0, as in the matrix
// RotMatrix builds.
MATRIX* RotMatrixY(int32_t r, MATRIX* m)
{
    return rotateRows(m, r, 0, 2, -1);
}

MATRIX* RotMatrixZ(int32_t r, MATRIX* m)
{
    return rotateRows(m, r, 0, 1, 1);
}

// Multiplies column by column: each column of m1 passes through the rotation registers. m0 stays
// loaded there afterwards, and m2->t is not written.
MATRIX* MulMatrix0(const MATRIX* m0, const MATRIX* m1, MATRIX* m2)
{
    SetRotMatrix(m0);
    short out[3][3];
    for (int j = 0; j < 3; j++) {
        gte_ldir(m1->m[0][j], m1->m[1][j], m1->m[2][j]);
        doCOP2(GTE_RT_IR);
        for (int i = 0; i < 3; i++)
            out[i][j] = short(MFC2(GTE_IR1 + i));
    }
    // Copied out only after both inputs have been read, so m2 may be m0 or m1, as MulMatrix and
    // MulMatrix2 require.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m2->m[i][j] = out[i][j];
    return m2;
}

MATRIX* MulMatrix(MATRIX* m0, const MATRIX* m1)
{
    return MulMatrix0(m0, m1, m0);
}

MATRIX* MulMatrix2(const MATRIX* m0, MATRIX* m1)
{
    return MulMatrix0(m0, m1, m1);
}

// Scales column j by s[j], with 4096 as 1.0: an element of 4096 scaled by 2048 becomes 2048. The
// unsigned product wraps instead of overflowing.
MATRIX* ScaleMatrix(MATRIX* m, const VECTOR* v)
{
    const int32_t s[3] = {v->vx, v->vy, v->vz};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            m->m[i][j] = short(int32_t(uint32_t(m->m[i][j]) * uint32_t(s[j])) >> 12);
    return m;
}

MATRIX* TransMatrix(MATRIX* m, const VECTOR* v)
{
    m->t[0] = v->vx;
    m->t[1] = v->vy;
    m->t[2] = v->vz;
    return m;
}

// Uses whichever rotation was loaded last; ApplyMatrix loads its own and leaves it in place.
VECTOR* ApplyRotMatrix(const SVECTOR* v, VECTOR* r)
{
    gte_ldv(0, v);
    doCOP2(GTE_RT_V0);
    gte_stlvnl(r);
    return r;
}

VECTOR* ApplyMatrix(const MATRIX* m, const SVECTOR* v, VECTOR* r)
{
    SetRotMatrix(m);
    return ApplyRotMatrix(v, r);
}

// Reads the 16-bit IR registers, where ApplyRotMatrix takes the wider MAC values.
SVECTOR* ApplyMatrixSV(const MATRIX* m, const SVECTOR* v, SVECTOR* r)
{
    SetRotMatrix(m);
    gte_ldv(0, v);
    doCOP2(GTE_RT_V0);
    r->vx = short(MFC2(GTE_IR1));
    r->vy = short(MFC2(GTE_IR2));
    r->vz = short(MFC2(GTE_IR3));
    return r;
}

// The full 32-bit vector takes part: each row sum is exact in 64 bits before
// the 12-bit shift.
VECTOR* ApplyMatrixLV(const MATRIX* m, const VECTOR* v, VECTOR* r)
{
    // The sums below don't use the registers, but callers still find m loaded as after the other
    // Apply calls.
    SetRotMatrix(m);
    const int64_t in[3] = {v->vx, v->vy, v->vz};
    int32_t out[3];
    for (int i = 0; i < 3; i++)
        out[i] = int32_t((m->m[i][0] * in[0] + m->m[i][1] * in[1] + m->m[i][2] * in[2]) >> 12);
    r->vx = out[0];
    r->vy = out[1];
    r->vz = out[2];
    return r;
}

void RotTrans(const SVECTOR* v, VECTOR* r, int32_t* flag)
{
    gte_ldv(0, v);
    doCOP2(GTE_RT_V0_TR);
    gte_stlvnl(r);
    *flag = int32_t(CFC2(GTE_FLAG));
}

int32_t RotTransPers(const SVECTOR* v, int32_t* sxy, int32_t* p, int32_t* flag)
{
    gte_ldv(0, v);
    doCOP2(GTE_RTPS);
    *sxy = int32_t(MFC2(GTE_SXY2));
    *p = int32_t(MFC2(GTE_IR0));
    *flag = int32_t(CFC2(GTE_FLAG));
    // A quarter of the vertex depth: 1000 returns 250.
    return int32_t(MFC2(GTE_SZ3)) >> 2;
}

int32_t RotTransPers3(const SVECTOR* v0, const SVECTOR* v1, const SVECTOR* v2, int32_t* sxy0,
                      int32_t* sxy1, int32_t* sxy2, int32_t* p, int32_t* flag)
{
    gte_ldv(0, v0);
    gte_ldv(1, v1);
    gte_ldv(2, v2);
    doCOP2(GTE_RTPT);
    *sxy0 = int32_t(MFC2(GTE_SXY0));
    *sxy1 = int32_t(MFC2(GTE_SXY1));
    *sxy2 = int32_t(MFC2(GTE_SXY2));
    *p = int32_t(MFC2(GTE_IR0));
    *flag = int32_t(CFC2(GTE_FLAG));
    // Must follow the FLAG read, since this command writes its own flags over those of the
    // transform. The depth value p is that of the last vertex.
    doCOP2(GTE_AVSZ3);
    return int32_t(MFC2(GTE_OTZ));
}
