// The geometry library calls: sine table, square root, matrices, transforms.
#include "libgte.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

// Matrix elements have 12 fractional bits, so 4096 stands for 1.0.
constexpr MATRIX IDENTITY = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

// Taking the array by reference fixes its size at 3 x 3. Only the rotation part is compared, not
// the translation.
void expectRotation(const MATRIX& m, const short (&e)[3][3], const char* what)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(m.m[i][j], e[i][j]) << what << " [" << i << "][" << j << "]";
}

TEST(GteLib, SineTableOverEveryAngle)
{
    EXPECT_EQ(rsin(0), 0);
    EXPECT_EQ(rsin(1024), 4096);
    EXPECT_EQ(rsin(2048), 0);
    EXPECT_EQ(rsin(3072), -4096);
    EXPECT_EQ(rcos(0), 4096);
    // Angles count 4096 to the turn, so 1024 is a quarter turn. acos(-1) supplies pi without a
    // platform macro.
    const double turn = 2.0 * std::acos(-1.0);
    for (int a = 0; a < 4096; a++) {
        ASSERT_LE(std::abs(rsin(a) - std::lround(4096.0 * std::sin(turn * a / 4096.0))), 1) << a;
        ASSERT_EQ(rsin(a), -rsin((4096 - a) & 0xFFF)) << a;   // odd
        // The mask brings negative differences back into one turn: for a = 3072, 2048 - 3072 =
        // -1024 becomes 3072.
        ASSERT_EQ(rsin(a), rsin((2048 - a) & 0xFFF)) << a;    // mirror about the quarter turn
        ASSERT_EQ(rcos(a), rsin((a + 1024) & 0xFFF)) << a;    // phase
        ASSERT_EQ(rsin(-a), -rsin(a)) << a;                    // negative angles
        ASSERT_EQ(rcos(-a), rcos(a)) << a;
        ASSERT_EQ(rsin(a + 4096 * 3), rsin(a)) << a;           // period
        if (a > 0 && a <= 1024) {
            ASSERT_GE(rsin(a), rsin(a - 1)) << a; // rising over the first quarter
        }
    }
    // INT32_MIN is a whole number of turns, so it must act like angle 0. It cannot be negated in
    // 32 bits, which makes it the hard case for code that folds negative angles.
    EXPECT_EQ(rsin(INT32_MIN), 0);
    EXPECT_EQ(rcos(INT32_MIN), 4096);
}

TEST(GteLib, SquareRootRoundsDown)
{
    // Negative input gives 0 and other values round down. 3 * 32767 * 32767 is the squared length
    // of the longest vector with positive 16-bit components, and the last two rows need results or
    // inputs beyond 32 bits.
    struct Case {
        int64_t in, out;
    };
    const Case cases[] = {{-5, 0},         {0, 0},
                          {1, 1},          {3, 1},
                          {4, 2},          {16777216, 4096},
                          {16777215, 4095}, {3LL * 32767 * 32767, 56754},
                          {INT64_MAX, 3037000499LL}, {(1LL << 62), 1LL << 31}};
    for (const Case& c : cases)
        EXPECT_EQ(SquareRoot0(c.in), c.out) << c.in;
    std::mt19937_64 rng(3);
    for (int n = 0; n < 10000; n++) {
        // Shifting by 1 to 60 keeps the value non-negative and spreads the tests from 63-bit
        // numbers down to 4-bit ones.
        int64_t a = int64_t(rng() >> (1 + n % 60));
        int64_t r = SquareRoot0(a);
        ASSERT_LE(r * r, a);
        // Says (r + 1) squared exceeds a, but by division, because the square could overflow near
        // the top of the range.
        ASSERT_GT(r + 1, a / (r + 1));
    }
}

TEST(GteLib, RotationMatricesCompose)
{
    MATRIX m = IDENTITY;
    SVECTOR quarterZ = {0, 0, 1024, 0};
    // The call returns the matrix it fills, which is why its result can be dereferenced here. m is
    // not reset between these checks, so each call has to overwrite all nine elements.
    expectRotation(*RotMatrixZYX_gte(&quarterZ, &m), {{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}, "ZYX quarter Z");
    SVECTOR backX = {-1024, 0, 0, 0};
    expectRotation(*RotMatrixZYX_gte(&backX, &m), {{4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}}, "ZYX -quarter X");
    SVECTOR quarterY = {0, 1024, 0, 0};
    expectRotation(*RotMatrix(&quarterY, &m), {{0, 0, 4096}, {0, 4096, 0}, {-4096, 0, 0}}, "XYZ quarter Y");
    expectRotation(*RotMatrixYXZ(&quarterY, &m), {{0, 0, 4096}, {0, 4096, 0}, {-4096, 0, 0}}, "YXZ quarter Y");

    // Each named order equals the product of single-axis rotations in that
    // order, within the rounding of the intermediate shifts.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> angle(-8192, 8191);
    for (int n = 0; n < 500; n++) {
        SVECTOR r = {short(angle(rng)), short(angle(rng)), short(angle(rng)), 0};
        MATRIX xyz = IDENTITY, yxz = IDENTITY, zyx = IDENTITY, named;
        // The innermost call runs first, so Z enters the identity matrix before Y and X. The order
        // of nesting is what separates the three composed matrices.
        RotMatrixX(r.vx, RotMatrixY(r.vy, RotMatrixZ(r.vz, &xyz)));
        RotMatrixY(r.vy, RotMatrixX(r.vx, RotMatrixZ(r.vz, &yxz)));
        RotMatrixZ(r.vz, RotMatrixY(r.vy, RotMatrixX(r.vx, &zyx)));
        struct Pair {
            MATRIX* (*named)(const SVECTOR*, MATRIX*);
            const MATRIX* composed;
        };
        const Pair pairs[] = {{RotMatrix, &xyz}, {RotMatrixYXZ, &yxz}, {RotMatrixZYX_gte, &zyx}};
        for (const Pair& p : pairs) {
            p.named(&r, &named);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    ASSERT_NEAR(named.m[i][j], p.composed->m[i][j], 3) << n << " " << i << j;
        }
    }
}

TEST(GteLib, MatrixProductsSaturateAndAlias)
{
    MATRIX full;
    for (auto& row : full.m)
        for (short& e : row)
            e = 32767;
    MATRIX a = full;
    // Each element sums to 3 * 32767 * 32767 >> 12 = 786384, far beyond 16 bits, and has to stop
    // at 32767.
    MulMatrix(&a, &full);
    for (auto& row : a.m)
        for (short e : row)
            EXPECT_EQ(e, 32767);

    // m2 = m0 x m1 where the output is either input.
    SVECTOR r1 = {100, 200, 300, 0}, r2 = {-700, 50, 1200, 0};
    MATRIX m0, m1, expect;
    RotMatrix(&r1, &m0);
    RotMatrix(&r2, &m1);
    MulMatrix0(&m0, &m1, &expect);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            int64_t sum = 0;
            for (int k = 0; k < 3; k++)
                sum += int64_t(m0.m[i][k]) * m1.m[k][j];
            // The three products are summed in full and shifted once, rounding down. Shifting each
            // product first could come out lower.
            EXPECT_EQ(expect.m[i][j], short(sum >> 12));
        }
    MATRIX left = m0, right = m1;
    MulMatrix(&left, &m1);
    // MulMatrix writes to its first argument and MulMatrix2 to its second. This call must stay
    // last before ReadRotMatrix, because the check below expects m0 in the rotation registers.
    MulMatrix2(&m0, &right);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(left.m[i][j], expect.m[i][j]);
            EXPECT_EQ(right.m[i][j], expect.m[i][j]);
        }
    // The product leaves m0 loaded as the rotation matrix.
    MATRIX loaded;
    ReadRotMatrix(&loaded);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(loaded.m[i][j], m0.m[i][j]);
}

TEST(GteLib, ScaleMatrixWrapsAndTransMatrixSets)
{
    MATRIX m = {{{4096, 100, 7}, {-20000, 3, 4096}, {20000, -1, 1}}, {1, 2, 3}};
    // Columns are scaled by 2, 1 and 0. -20000 * 2 = -40000 does not fit 16 bits and wraps to
    // 25536 instead of saturating.
    VECTOR s = {8192, 4096, 0, 0};
    ScaleMatrix(&m, &s);
    expectRotation(m, {{8192, 100, 0}, {25536, 3, 0}, {-25536, -1, 0}}, "scale");
    VECTOR t = {-5, 70000, INT32_MIN, 0};
    TransMatrix(&m, &t);
    EXPECT_EQ(m.t[0], -5);
    EXPECT_EQ(m.t[1], 70000);
    EXPECT_EQ(m.t[2], INT32_MIN);
}

TEST(GteLib, VectorTransforms)
{
    // Y is doubled, and Z becomes half of X plus half of Y minus Z. For -3, 20000, 0 that is
    // 9998.5, rounded down to 9998.
    const MATRIX m = {{{4096, 0, 0}, {0, 8192, 0}, {2048, 2048, -4096}}, {0, 0, 0}};
    struct Case {
        SVECTOR v;
        VECTOR wide;  // ApplyMatrix
        SVECTOR sat;  // ApplyMatrixSV: 16-bit saturated
    };
    const Case cases[] = {
        {{10, 20, 30, 0}, {10, 40, -15, 0}, {10, 40, -15, 0}},
        {{-3, 20000, 0, 0}, {-3, 40000, 9998, 0}, {-3, 32767, 9998, 0}},
        {{0, -20000, 32767, 0}, {0, -40000, -42767, 0}, {0, -32768, -32768, 0}},
    };
    for (const Case& c : cases) {
        VECTOR w;
        SVECTOR s;
        ApplyMatrix(&m, &c.v, &w);
        ApplyMatrixSV(&m, &c.v, &s);
        EXPECT_EQ(w.vx, c.wide.vx);
        EXPECT_EQ(w.vy, c.wide.vy);
        EXPECT_EQ(w.vz, c.wide.vz);
        EXPECT_EQ(s.vx, c.sat.vx);
        EXPECT_EQ(s.vy, c.sat.vy);
        EXPECT_EQ(s.vz, c.sat.vz);
    }
    // Long vectors keep their full 32 bits.
    VECTOR big = {1 << 24, -(1 << 24), 123456789, 0}, out;
    // The X and Y parts of the third row cancel, leaving -123456789. The product with 4096 needs
    // more than 32 bits before the shift, so a 32-bit accumulator would fail here.
    ApplyMatrixLV(&m, &big, &out);
    EXPECT_EQ(out.vx, 1 << 24);
    EXPECT_EQ(out.vy, -(1 << 25));
    EXPECT_EQ(out.vz, int32_t((int64_t(2048) * (1 << 24) - int64_t(2048) * (1 << 24) - 4096LL * 123456789) >> 12));

    // RotTrans adds the translation; RotTransPers returns a quarter of SZ3.
    MATRIX rt = IDENTITY;
    rt.t[0] = 5;
    rt.t[2] = 1000;
    SetRotMatrix(&rt);
    SetTransMatrix(&rt);
    SVECTOR v = {100, -50, 200, 0};
    VECTOR r;
    // Starts at a non-zero value so that the 0 checked below proves the call wrote it.
    int32_t fl = -1;
    RotTrans(&v, &r, &fl);
    EXPECT_EQ(r.vx, 105);
    EXPECT_EQ(r.vy, -50);
    EXPECT_EQ(r.vz, 1200);
    EXPECT_EQ(fl, 0);
    InitGeom();
    // Matrices are loaded again after InitGeom, so the projection does not rest on what that call
    // leaves in them.
    SetRotMatrix(&rt);
    SetTransMatrix(&rt);
    SetGeomOffset(160, 120);
    SetGeomScreen(600);
    int32_t sxy, p;
    EXPECT_EQ(RotTransPers(&v, &sxy, &p, &fl), 300);
    // X is in the low half of the packed result and Y in the high half. 52.5 is rounded down.
    EXPECT_EQ(int16_t(sxy), 160 + 52);       // 105 * 600 / 1200 = 52.5
    EXPECT_EQ(int16_t(sxy >> 16), 120 - 25); // -50 * 600 / 1200
    SVECTOR v1 = {0, 0, 0, 0}, v2 = {-100, 0, 200, 0};
    int32_t s0, s1, s2;
    int32_t otz = RotTransPers3(&v, &v1, &v2, &s0, &s1, &s2, &p, &fl);
    EXPECT_EQ(s0, sxy);
    // With InitGeom's factor of 341 this is 341 * 3400 >> 12 = 283, close to a twelfth of the
    // depth sum.
    EXPECT_EQ(otz, (341 * (1200 + 1000 + 1200)) >> 12);
    EXPECT_GT(NormalClip(s0, s1, s2), 0);
    EXPECT_LT(NormalClip(s0, s2, s1), 0);
}

} // namespace
