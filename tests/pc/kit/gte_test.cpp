// The coprocessor: register moves, the perspective divide, saturation flags.
#include "inline_gte.h"
#include "libgte.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr MATRIX GTE_IDENTITY = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

uint32_t gteXy(int x, int y)
{
    // Each value passes through 16 bits first. Without that, a negative x would sign-extend over
    // y; gteXy(-5, 7) is 0x0007FFFB.
    return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16;
}

uint32_t flag()
{
    // A command clears and rebuilds this register, so it has to be read before the next command
    // runs.
    return CFC2(GTE_FLAG);
}

TEST(Gte, DivideMatchesExactQuotientAndFlagsOverflow)
{
    // Within range the table-driven reciprocal is the rounded quotient, with
    // one Newton step's error (under 1.5 parts in 65536); at H >= 2 * SZ3 it
    // stops at 0x1FFFF with overflow.
    for (uint32_t sz = 1; sz <= 0xFFFF; sz += 7) {
        for (uint32_t h : {1u, 160u, 256u, 1000u, 0x7FFFu, 0xFFFFu}) {
            int overflow = -1;
            uint32_t q = gteDivide(h, sz, &overflow);
            // From a ratio of 2 upward the quotient no longer fits its 17 bits: h = 256 with sz =
            // 120 overflows since 256 >= 240. These pairs are checked for the fixed result and
            // then skipped.
            if (h >= 2 * sz) {
                ASSERT_EQ(overflow, 1) << h << "/" << sz;
                ASSERT_EQ(q, 0x1FFFFu);
                continue;
            }
            ASSERT_EQ(overflow, 0);
            // Ratios just under 2 can round up to the limit, so the reference is capped in the
            // same way.
            double exact = std::min(double(h) * 65536.0 / sz, double(0x1FFFF));
            ASSERT_LE(std::fabs(q - exact), 0.5 + 1.5 * exact / 65536.0) << h << "/" << sz;
        }
    }

    int overflow = 0;
    // Zero divided by zero also meets h >= 2 * sz and takes the overflow result, so no division by
    // zero occurs.
    EXPECT_EQ(gteDivide(0, 0, &overflow), 0x1FFFFu);
    EXPECT_EQ(overflow, 1);
    // The exact quotient is 131006.46, yet 131007 is expected. This pins the approximation itself,
    // so a plain rounded division would not pass.
    EXPECT_EQ(gteDivide(1999, 1000, &overflow), 131007u);
    EXPECT_EQ(overflow, 0);
    EXPECT_EQ(gteDivide(1000, 1000, &overflow), 0x10000u);
    EXPECT_EQ(gteDivide(1000, 2000, &overflow), 0x8000u);
}

TEST(Gte, RegisterMovesFollowTheConsole)
{
    // Supplies the 341 expected in ZSF3. It runs only once, so the cases share register state.
    InitGeom();
    struct Case {
        const char* what;
        // Data and control registers use the same numbers 0 to 31. This flag chooses the bank for
        // both the write and the read.
        bool control;
        int writeReg;
        uint32_t value;
        int readReg;
        uint32_t expect;
    };
    // Order matters: the case that writes ORGB expects the 0x1234 left by the case before it. IRGB
    // widens five bits by a shift of 7, so full green becomes 31 << 7 in IR2. The FLAG cases show
    // that bit 31 is worked out from the error bits and not stored as written.
    const Case cases[] = {
        {"VZ0 reads sign-extended", false, GTE_VZ0, 0x1234FFFEu, GTE_VZ0, 0xFFFFFFFEu},
        {"IR1 reads sign-extended", false, GTE_IR1, 0x00008000u, GTE_IR1, 0xFFFF8000u},
        {"SZ3 reads zero-extended", false, GTE_SZ3, 0xFFFFFFFFu, GTE_SZ3, 0x0000FFFFu},
        {"OTZ keeps 16 bits", false, GTE_OTZ, 0x12345678u, GTE_OTZ, 0x5678u},
        {"IRGB expands into IR2", false, GTE_IRGB, 0x7FFFu, GTE_IR2, 0x1F << 7},
        {"ORGB packs IR1-3", false, GTE_IRGB, 0x1234u, GTE_ORGB, 0x1234u},
        {"ORGB cannot be written", false, GTE_ORGB, 0u, GTE_ORGB, 0x1234u},
        {"LZCR counts leading zeros", false, GTE_LZCS, 0x00010000u, GTE_LZCR, 15u},
        {"LZCR counts leading ones", false, GTE_LZCS, 0xFFF00000u, GTE_LZCR, 12u},
        {"LZCR of zero", false, GTE_LZCS, 0u, GTE_LZCR, 32u},
        {"SXYP reads SXY2", false, GTE_SXY2, gteXy(-5, 7), GTE_SXYP, gteXy(-5, 7)},
        {"H reads back sign-extended", true, GTE_H, 0x8000u, GTE_H, 0xFFFF8000u},
        {"R33 reads sign-extended", true, GTE_R33, 0x0000F000u, GTE_R33, 0xFFFFF000u},
        {"ZSF3 after InitGeom", true, GTE_ZSF4, 256u, GTE_ZSF3, 341u},
        {"FLAG keeps bits 12-30 and derives 31", true, GTE_FLAG, 0xFFFFFFFFu, GTE_FLAG, 0xFFFFF000u},
        {"FLAG bit 12 is no error", true, GTE_FLAG, 0x1000u, GTE_FLAG, 0x1000u},
        {"FLAG bit 17 is an error", true, GTE_FLAG, 0x20000u, GTE_FLAG, 0x80020000u},
        {"FLAG bit 22 is no error", true, GTE_FLAG, 0x400000u, GTE_FLAG, 0x400000u},
        {"FLAG bit 18 is an error", true, GTE_FLAG, 0x40000u, GTE_FLAG, 0x80040000u},
    };
    for (const Case& c : cases) {
        if (c.control)
            CTC2(c.value, c.writeReg);
        else
            MTC2(c.value, c.writeReg);
        uint32_t got = c.control ? CFC2(c.readReg) : MFC2(c.readReg);
        EXPECT_EQ(got, c.expect) << c.what;
    }
}

TEST(Gte, ScreenFifoShiftsOnPushAndProjection)
{
    InitGeom();
    gte_ldsxy3(int32_t(gteXy(1, 2)), int32_t(gteXy(3, 4)), int32_t(gteXy(5, 6)));
    // Writing SXYP pushes rather than stores: 1,2 drops out, the other two points move down one
    // slot, and 7,8 becomes the newest.
    MTC2(gteXy(7, 8), GTE_SXYP);
    EXPECT_EQ(MFC2(GTE_SXY0), gteXy(3, 4));
    EXPECT_EQ(MFC2(GTE_SXY1), gteXy(5, 6));
    EXPECT_EQ(MFC2(GTE_SXY2), gteXy(7, 8));

    // RTPT is three RTPS in a row: same FIFOs, depth cue from the last point.
    SetRotMatrix(&GTE_IDENTITY);
    MATRIX t = GTE_IDENTITY;
    t.t[2] = 500;
    SetTransMatrix(&t);
    SetGeomScreen(256);
    SetGeomOffset(160, 120);
    const SVECTOR v[3] = {{10, 20, 30, 0}, {-100, 50, 700, 0}, {300, -200, 100, 0}};
    uint32_t single[3], sz[3];
    for (int i = 0; i < 3; i++) {
        gte_ldv0(&v[i]);
        gte_rtps();
        // After a single projection the result is in the newest slot, so it must be saved before
        // the next one shifts the queue.
        single[i] = MFC2(GTE_SXY2);
        sz[i] = MFC2(GTE_SZ3);
    }
    // Read before RTPT runs, since that command replaces it with its own depth cue.
    uint32_t ir0 = MFC2(GTE_IR0);
    gte_ldv3(&v[0], &v[1], &v[2]);
    gte_rtpt();
    // The three points end up oldest first. The depth queue has four slots, so they occupy SZ1 to
    // SZ3 and not SZ0.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(MFC2(GTE_SXY0 + i), single[i]);
        EXPECT_EQ(MFC2(GTE_SZ1 + i), sz[i]);
    }
    EXPECT_EQ(MFC2(GTE_IR0), ir0);
}

TEST(Gte, ProjectionAgreesWithFloatReference)
{
    InitGeom();
    SetGeomOffset(160, 120);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> angle(0, 4095), coord(-400, 400), depth(300, 6000), screen(120, 1000);
    int checked = 0;
    for (int n = 0; n < 2000; n++) {
        SVECTOR r = {short(angle(rng)), short(angle(rng)), short(angle(rng)), 0};
        MATRIX m;
        RotMatrix(&r, &m);
        m.t[0] = coord(rng);
        m.t[1] = coord(rng);
        m.t[2] = depth(rng);
        int h = screen(rng);
        SetRotMatrix(&m);
        SetTransMatrix(&m);
        SetGeomScreen(h);
        SVECTOR v = {short(coord(rng)), short(coord(rng)), short(coord(rng)), 0};
        int32_t sxy = 0, p = 0, fl = 0;
        int32_t otz = RotTransPers(&v, &sxy, &p, &fl);

        // The console rounds camera coordinates down to whole units before
        // the divide; the reference does the same, then divides exactly.
        double cam[3];
        for (int i = 0; i < 3; i++)
            cam[i] = std::floor((m.m[i][0] * double(v.vx) + m.m[i][1] * double(v.vy) + m.m[i][2] * double(v.vz)) / 4096.0) +
                     m.t[i];
        // Leaves out points where the divide would overflow, for example z = 300 with a screen
        // distance of 600, and coordinates near the 16-bit limit. There the hardware result is
        // clamped and the exact reference does not apply.
        if (cam[2] * 2 <= h || std::fabs(cam[0]) > 30000 || std::fabs(cam[1]) > 30000)
            continue;
        double fx = 160 + cam[0] * h / cam[2], fy = 120 + cam[1] * h / cam[2];
        // Screen coordinates clamp at -0x400 and 0x3FF; staying within 1000 keeps clear of that.
        if (fx < -1000 || fx > 1000 || fy < -1000 || fy > 1000)
            continue;
        checked++;
        // Only the summary error bit is tested. The depth cue may saturate here, which sets its
        // own flag but is not an error.
        ASSERT_EQ(uint32_t(fl) & GTE_FLAG_ERROR, 0u) << n;
        EXPECT_NEAR(int16_t(sxy), std::floor(fx), 1.0) << n;
        EXPECT_NEAR(int16_t(sxy >> 16), std::floor(fy), 1.0) << n;
        EXPECT_EQ(otz, int32_t(cam[2]) >> 2) << n;
        // InitGeom's depth cue constants, evaluated in floating point. At h = 150 and z = 3000 the
        // ratio is 0.05, which gives about 1765 out of 4096; nearer points fall to 0.
        double cue = (-4194.0 * h / cam[2] * 65536.0 + 0x1400000) / 4096.0;
        EXPECT_NEAR(p, std::clamp(cue, 0.0, 4096.0), 2.0) << n;
    }
    // Guards against the two filters above quietly rejecting most of the random points.
    EXPECT_GT(checked, 1000);
}

// One command run on one vector, with the complete flag word and a single data register expected.
// Comparing the whole word also catches flags that should not be set.
struct FlagCase {
    const char* what;
    uint32_t command;
    SVECTOR v0;
    MATRIX m; // rotation and translation
    int32_t h;
    uint32_t expectFlag;
    int reg; // data register checked after the command
    uint32_t expect;
};

TEST(Gte, SaturationFlags)
{
    const MATRIX big = {{{32767, 32767, 32767}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 1000}};
    MATRIX far = GTE_IDENTITY;
    far.t[2] = 1000;
    // Translation enters the sum shifted left by 12, so this value already lies just under the
    // 44-bit limit. Adding 32767 passes it; the low 32 bits then read as negative, which is why
    // IR1 ends at -32768 although the overflow was positive.
    MATRIX hugeT = GTE_IDENTITY;
    hugeT.t[0] = INT32_MAX;
    MATRIX behind = GTE_IDENTITY;
    behind.t[2] = -100;
    // In range, 12 * 200 / 1000 = 2.4 gives 2. For SX2, 4000 * 400 / 1000 = 1600 clamps to 1023.
    // In the RTPS case with sf=0, IR3 clamps because 9 * 4096 = 36864 exceeds 32767, but its flag
    // looks at the shifted value 9 and stays clear.
    const FlagCase cases[] = {
        {"in range: no flag", GTE_RTPS, {12, 12, 0, 0}, far, 200, 0u, GTE_SXY2, gteXy(2, 2)},
        {"SX2 clamps to 0x3FF", GTE_RTPS, {4000, 0, 0, 0}, far, 400, GTE_FLAG_SX2 | GTE_FLAG_ERROR, GTE_SXY2,
         gteXy(0x3FF, 0)},
        {"SY2 clamps to -0x400", GTE_RTPS, {0, -4000, 0, 0}, far, 400, GTE_FLAG_SY2 | GTE_FLAG_ERROR, GTE_SXY2,
         gteXy(0, -0x400)},
        {"division overflow", GTE_RTPS, {1, 1, -900, 0}, far, 400,
         GTE_FLAG_DIVIDE | GTE_FLAG_ERROR, GTE_SXY2, gteXy(1, 1)},
        {"negative depth clamps SZ3 to 0", GTE_RTPS, {0, 0, 0, 0}, behind, 400,
         GTE_FLAG_SZ_OTZ | GTE_FLAG_DIVIDE | GTE_FLAG_ERROR, GTE_SZ3, 0u},
        {"IR1 saturates at sf=1", GTE_RTPS, {32767, 32767, 32767, 0}, big, 0,
         GTE_FLAG_IR1 | GTE_FLAG_IR3 | GTE_FLAG_ERROR, GTE_IR1, 0x7FFFu},
        {"MAC1 over 44 bits", GTE_RT_V0_TR, {32767, 0, 0, 0}, hugeT, 0,
         GTE_FLAG_MAC1_POS | GTE_FLAG_IR1 | GTE_FLAG_ERROR, GTE_IR1, 0xFFFF8000u},
        {"MVMVA sf=0 saturates IR", gteCommand(GTE_OP_MVMVA, 0, 0, 0, 0, 3), {100, -100, 4, 0}, GTE_IDENTITY, 0,
         GTE_FLAG_IR1 | GTE_FLAG_IR2 | GTE_FLAG_ERROR, GTE_MAC2, uint32_t(-409600)},
        {"MVMVA lm=1 clamps negatives to 0", gteCommand(GTE_OP_MVMVA, 1, 1, 0, 0, 3), {-5, 5, 0, 0}, GTE_IDENTITY, 0,
         GTE_FLAG_IR1 | GTE_FLAG_ERROR, GTE_IR1, 0u},
        {"RTPS sf=0: IR3 flag only past 16 bits after 12", gteCommand(GTE_OP_RTPS, 0, 0), {0, 0, 9, 0}, GTE_IDENTITY, 0,
         0u, GTE_IR3, 0x7FFFu},
        {"depth cue clamps IR0 to 0x1000", GTE_RTPS, {0, 0, 0, 0}, far, 100, GTE_FLAG_IR0, GTE_IR0, 0x1000u},
    };
    for (const FlagCase& c : cases) {
        InitGeom();
        SetRotMatrix(&c.m);
        SetTransMatrix(&c.m);
        SetGeomScreen(c.h);
        // InitGeom's default depth cue could reach 0x1400000 >> 12 = 5120, above the 4096 limit,
        // and set the IR0 flag in unrelated cases. Zeroing both factors keeps it out.
        SetDQA(0);
        SetDQB(0);
        // The depth cue case is recognised by its expected flag. 0x2000000 >> 12 = 8192 is clamped
        // to 0x1000.
        if (c.expectFlag & GTE_FLAG_IR0)
            SetDQB(0x2000000);
        gte_ldv0(&c.v0);
        doCOP2(c.command);
        EXPECT_EQ(flag(), c.expectFlag) << c.what;
        EXPECT_EQ(MFC2(c.reg), c.expect) << c.what;
    }
}

TEST(Gte, ScreenAndDepthOperations)
{
    struct Case {
        const char* what;
        uint32_t command;
        uint32_t sxy[3];
        uint16_t sz[4];
        int16_t zsf4;
        int reg;
        uint32_t expect;
        uint32_t expectFlag;
    };
    // AVSZ3 ignores the oldest depth, so 9999 must not count: 600 * 341 >> 12 = 49. AVSZ4 gives
    // 1000 * 256 >> 12 = 62. In the clamped row 262140 * 0x4000 exceeds signed 32 bits and the
    // shifted value exceeds 0xFFFF, hence both flags.
    const Case cases[] = {
        {"NCLIP front face", GTE_NCLIP, {gteXy(0, 0), gteXy(10, 0), gteXy(0, 10)}, {}, 256, GTE_MAC0, 100u, 0u},
        {"NCLIP back face", GTE_NCLIP, {gteXy(0, 0), gteXy(0, 10), gteXy(10, 0)}, {}, 256, GTE_MAC0, uint32_t(-100),
         0u},
        {"NCLIP degenerate", GTE_NCLIP, {gteXy(3, 3), gteXy(3, 3), gteXy(9, -2)}, {}, 256, GTE_MAC0, 0u, 0u},
        {"NCLIP past 32 bits", GTE_NCLIP, {gteXy(-32768, -32768), gteXy(32767, -32768), gteXy(-32768, 32767)}, {}, 256,
         GTE_MAC0, uint32_t(65535u * 65535u), GTE_FLAG_MAC0_POS | GTE_FLAG_ERROR},
        {"AVSZ3 a third of the sum", GTE_AVSZ3, {}, {9999, 100, 200, 300}, 256, GTE_OTZ, 49u, 0u},
        {"AVSZ4 a quarter of the sum", GTE_AVSZ4, {}, {100, 200, 300, 400}, 256, GTE_OTZ, 62u, 0u},
        {"AVSZ4 clamps OTZ", GTE_AVSZ4, {}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 0x4000, GTE_OTZ, 0xFFFFu,
         GTE_FLAG_SZ_OTZ | GTE_FLAG_MAC0_POS | GTE_FLAG_ERROR},
    };
    for (const Case& c : cases) {
        InitGeom();
        // Has to follow InitGeom, which loads its own averaging factors.
        CTC2(uint32_t(c.zsf4), GTE_ZSF4);
        gte_ldsxy3(int32_t(c.sxy[0]), int32_t(c.sxy[1]), int32_t(c.sxy[2]));
        gte_ldsz4(c.sz[0], c.sz[1], c.sz[2], c.sz[3]);
        doCOP2(c.command);
        EXPECT_EQ(MFC2(c.reg), c.expect) << c.what;
        EXPECT_EQ(flag(), c.expectFlag) << c.what;
    }
}

TEST(Gte, InterpolationAndLighting)
{
    InitGeom();
    // GPF: IR x IR0 >> 12, IR saturating; the colour FIFO takes MAC / 16.
    struct Lerp {
        int16_t t, x, y, z;
        int16_t ex, ey, ez;
        uint32_t flag;
    };
    // In the first row the results 500, -500 and 16383 become colours of 31, below 0 and 1023. The
    // last two are clamped to 0 and 255 and set the G and B flags, without raising the error bit.
    const Lerp lerps[] = {
        {2048, 1000, -1000, 32767, 500, -500, 16383, GTE_FLAG_COLOR_G | GTE_FLAG_COLOR_B},
        {4096, -32768, 0, 8, -32768, 0, 8, GTE_FLAG_COLOR_R},
        {0, 1234, 5678, -9, 0, 0, 0, 0u},
    };
    for (const Lerp& l : lerps) {
        gte_lddp(l.t);
        gte_ldir(l.x, l.y, l.z);
        gte_gpf12();
        SVECTOR out;
        gte_stsv(&out);
        EXPECT_EQ(out.vx, l.ex);
        EXPECT_EQ(out.vy, l.ey);
        EXPECT_EQ(out.vz, l.ez);
        EXPECT_EQ(flag(), l.flag) << l.t;
    }
    // sf=0 makes the same product overflow 16 bits.
    gte_lddp(4096);
    gte_ldir(100, 0, 0);
    doCOP2(gteCommand(GTE_OP_GPF, 0, 0));
    // IR1 is clamped while MAC1 keeps the full product 4096 * 100.
    EXPECT_EQ(MFC2(GTE_IR1), 0x7FFFu);
    EXPECT_EQ(MFC2(GTE_MAC1), 409600u);

    // NCS: light matrix x normal clamped at 0, then back colour plus colour
    // matrix x that; colour = MAC / 16 with the code byte of RGBC.
    const MATRIX light = {{{0, 0, 4096}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}};
    // Only the first light is used, with weights 0.5, 0.25 and 2. For a normal of 4096, red is (10
    // * 16 + 2048) / 16 = 138, green (320 + 1024) / 16 = 84, and blue (480 + 8192) / 16 = 542,
    // clamped to 255.
    const MATRIX color = {{{2048, 0, 0}, {1024, 0, 0}, {8192, 0, 0}}, {0, 0, 0}};
    SetLightMatrix(&light);
    SetColorMatrix(&color);
    SetBackColor(10, 20, 30);
    // Sets the code byte only; NCS does not use the colour part, but copies the top byte to its
    // output.
    MTC2(0x2C000000u, GTE_RGBC);
    struct Lit {
        SVECTOR normal;
        uint8_t r, g, b;
        uint32_t flag;
    };
    const Lit lits[] = {
        {{0, 0, 4096, 0}, 138, 84, 255, GTE_FLAG_COLOR_B},
        {{0, 0, -4096, 0}, 10, 20, 30, GTE_FLAG_IR1 | GTE_FLAG_ERROR},
        {{0, 0, 2048, 0}, 74, 52, 255, GTE_FLAG_COLOR_B},
    };
    for (const Lit& l : lits) {
        gte_ldv0(&l.normal);
        gte_ncs();
        CVECTOR c;
        gte_strgb(&c);
        EXPECT_EQ(c.r, l.r) << l.normal.vz;
        EXPECT_EQ(c.g, l.g) << l.normal.vz;
        EXPECT_EQ(c.b, l.b) << l.normal.vz;
        EXPECT_EQ(c.cd, 0x2C);
        EXPECT_EQ(flag(), l.flag) << l.normal.vz;
    }
}

// Colour and vector commands: each case loads a few registers after InitGeom,
// runs one command and reads IR1-3 and the newest colour.
struct ColourCase {
    const char* what;
    // A plain function pointer, so set-up lambdas must not capture anything.
    void (*setup)();
    uint32_t command;
    int16_t ir[3];
    uint32_t rgb2; // r | g << 8 | b << 16 | code << 24
};

// Loads d times the identity into the matrix whose first register is given. Any register other
// than the rotation or light one selects the colour matrix, and the translation is not touched.
void loadDiagonal(int firstReg, int16_t d)
{
    const MATRIX m = {{{d, 0, 0}, {0, d, 0}, {0, 0, d}}, {0, 0, 0}};
    if (firstReg == GTE_R11R12)
        SetRotMatrix(&m);
    else if (firstReg == GTE_L11L12)
        SetLightMatrix(&m);
    else
        SetColorMatrix(&m);
}

TEST(Gte, ColourAndVectorCommands)
{
    // Colours are IR or MAC values divided by 16 and clamped to 0 to 255. GPL gives 100 + 2048 =
    // 2148, so red is 134, and its negative blue becomes 0. DPCS widens red 100 to 1600 and goes
    // halfway to 3200, giving 2400 and a red of 150. SQR and OP push no colour, so 0 is expected
    // for them.
    const ColourCase cases[] = {
        {"SQR squares IR", [] { gte_ldir(100, -200, 4096); }, GTE_SQR12, {2, 9, 4096}, 0},
        {"OP crosses IR with the diagonal",
         [] {
             loadDiagonal(GTE_R11R12, 4096);
             gte_ldir(4096, 0, 0);
         },
         gteCommand(GTE_OP_OP, 1, 0), {0, 4096, -4096}, 0},
        {"GPL adds to MAC",
         [] {
             MTC2(100, GTE_MAC1);
             MTC2(200, GTE_MAC2);
             MTC2(300, GTE_MAC3);
             gte_lddp(2048);
             gte_ldir(4096, 0, -4096);
         },
         gteCommand(GTE_OP_GPL, 1, 0), {2148, 200, -1748}, 134u | 12u << 8},
        {"INTPL moves IR toward the far colour",
         [] {
             for (int i = 0; i < 3; i++)
                 CTC2(2000, GTE_RFC + i);
             gte_lddp(2048);
             gte_ldir(1000, 2000, 3000);
         },
         gteCommand(GTE_OP_INTPL, 1, 0), {1500, 2000, 2500}, 93u | 125u << 8 | 156u << 16},
        {"DPCS halfway to the far colour",
         [] {
             MTC2(100u | 50u << 8 | 0x30u << 24, GTE_RGBC);
             SetFarColor(200, 0, 0);
             gte_lddp(2048);
         },
         gteCommand(GTE_OP_DPCS, 1, 0), {2400, 400, 0}, 150u | 25u << 8 | 0x30u << 24},
        {"CC: colour times lit intensity",
         [] {
             loadDiagonal(GTE_LR1LR2, 4096);
             MTC2(200u | 100u << 8 | 50u << 16, GTE_RGBC);
             gte_ldir(2048, 4096, 0);
         },
         gteCommand(GTE_OP_CC, 1, 1), {1600, 1600, 0}, 100u | 100u << 8},
        {"NCDS near: lit colour",
         [] {
             const MATRIX light = {{{0, 0, 4096}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}};
             SetLightMatrix(&light);
             loadDiagonal(GTE_LR1LR2, 4096);
             MTC2(200u | 100u << 8 | 50u << 16, GTE_RGBC);
             const SVECTOR n = {0, 0, 4096, 0};
             gte_ldv0(&n);
             gte_lddp(0);
         },
         gteCommand(GTE_OP_NCDS, 1, 1), {3200, 0, 0}, 200u},
        {"NCDS far: the far colour",
         [] {
             const MATRIX light = {{{0, 0, 4096}, {0, 0, 0}, {0, 0, 0}}, {0, 0, 0}};
             SetLightMatrix(&light);
             loadDiagonal(GTE_LR1LR2, 4096);
             MTC2(200u | 100u << 8 | 50u << 16, GTE_RGBC);
             SetFarColor(0, 0, 80);
             const SVECTOR n = {0, 0, 4096, 0};
             gte_ldv0(&n);
             gte_lddp(4096);
         },
         gteCommand(GTE_OP_NCDS, 1, 1), {0, 0, 1280}, 80u << 16},
    };
    for (const ColourCase& c : cases) {
        // Resets the registers before each set-up, so a far colour or matrix from an earlier case
        // does not leak into the next.
        InitGeom();
        c.setup();
        doCOP2(c.command);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(int16_t(MFC2(GTE_IR1 + i)), c.ir[i]) << c.what << " IR" << i + 1;
        EXPECT_EQ(MFC2(GTE_RGB2), c.rgb2) << c.what;
    }
}

} // namespace

namespace {

// Every data and control register, for comparing two ways of reaching a state.
std::vector<uint32_t> allRegisters()
{
    // Banks are interleaved: data register i is at index 2 * i and control register i at 2 * i +
    // 1. The restore step and the OTZ lookup in the test below depend on this layout.
    std::vector<uint32_t> r;
    for (int i = 0; i < 32; i++) {
        r.push_back(MFC2(i));
        r.push_back(CFC2(i));
    }
    return r;
}

// A random set-up: matrices, translations (some large enough to overflow the
// accumulators), colours and projection.
void randomSetUp(std::mt19937& rng)
{
    std::uniform_int_distribution<int> any16(-0x8000, 0x7FFF);
    for (int reg = 0; reg < 32; reg++) {
        const uint32_t w = uint32_t(any16(rng)) << 16 | uint32_t(uint16_t(any16(rng)));
        // FLAG is left alone, but its random word has already been drawn, so the sequence is the
        // same for the registers after it.
        if (reg == GTE_FLAG) continue;
        bool wide = reg == GTE_TRX || reg == GTE_TRY || reg == GTE_TRZ || reg == GTE_RBK || reg == GTE_GBK || reg == GTE_BBK;
        // About half of the 32-bit translations and back colours are kept to moderate size, a
        // 16-bit number times 16. The others use the full range, so runs with and without overflow
        // both occur.
        CTC2(wide && rng() % 2 ? uint32_t(int32_t(any16(rng)) * 16) : w, reg);
    }
    // Replaces the random projection distance from the loop with 100 to 1099.
    CTC2(uint32_t(100 + rng() % 1000), GTE_H);
    MTC2(rng(), GTE_RGBC);
}

std::vector<uint8_t> packedVectors(std::mt19937& rng, int count)
{
    // Six bytes per vector, three 16-bit components with no padding, plus one leading byte so the
    // list can begin at an odd address.
    std::vector<uint8_t> out(size_t(count) * 6 + 1);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

} // namespace

TEST(Gte, RunsLeaveWhatTheCommandsOneByOneLeave)
{
    // A fixed seed makes a failing trial repeat exactly.
    std::mt19937 rng(77);
    // Up to 19: a run takes its commands before the last whole three apart.
    for (int trial = 0; trial < 400; trial++) {
        // Lengths 0 to 19 come up 20 times each, so an empty run and one or two vectors left over
        // after the threes are all covered.
        const int count = trial % 20;
        randomSetUp(rng);
        // Odd offset: packed lists need no alignment.
        const std::vector<uint8_t> list = packedVectors(rng, count);
        const uint8_t* at = list.data() + 1;
        auto vec = [&](int k) {
            int16_t v[3];
            // Copied byte by byte because the address may be odd, where reading a 16-bit value
            // directly is not allowed.
            memcpy(v, at + k * 6, 6);
            return SVECTOR{v[0], v[1], v[2], 0};
        };
        const std::vector<uint32_t> start = allRegisters();
        // Puts the registers back to the snapshot, so that the single commands and the run under
        // test begin in the same state.
        auto restore = [&] {
            for (int i = 0; i < 32; i++) {
                // SXYP pushes the screen FIFO and IRGB rewrites IR1-3: the
                // registers they stand for are restored on their own.
                if (i != GTE_SXYP && i != GTE_IRGB)
                    MTC2(start[size_t(2 * i)], i);
                CTC2(start[size_t(2 * i + 1)], i);
            }
        };

        // Projection: RTPT per three, RTPS for the rest.
        std::vector<int32_t> sxy(size_t(count) + 1), wantSxy(size_t(count) + 1);
        // One spare element stays 0 in the expected list. Comparing whole vectors therefore also
        // notices a non-zero write past the end, and the buffers are never empty when count is 0.
        std::vector<uint16_t> sz(size_t(count) + 1), wantSz(size_t(count) + 1);
        int k = 0;
        for (; k + 3 <= count; k += 3) {
            const SVECTOR a = vec(k), b = vec(k + 1), c = vec(k + 2);
            gte_ldv3(&a, &b, &c);
            gte_rtpt();
            for (int i = 0; i < 3; i++) {
                wantSxy[size_t(k + i)] = int32_t(MFC2(GTE_SXY0 + i));
                wantSz[size_t(k + i)] = uint16_t(MFC2(GTE_SZ1 + i));
            }
        }
        // With five points, 0 to 2 go through one RTPT, and 3 and 4 through RTPS. The leftovers
        // must come last, since the order decides what the queues hold at the end.
        for (; k < count; k++) {
            const SVECTOR p = vec(k);
            gte_ldv0(&p);
            gte_rtps();
            wantSxy[size_t(k)] = int32_t(MFC2(GTE_SXY2));
            wantSz[size_t(k)] = uint16_t(MFC2(GTE_SZ3));
        }
        // Taken before restore(), which would wipe out the state left by the single commands.
        const std::vector<uint32_t> wantProject = allRegisters();
        restore();
        gteProjectRun(at, count, sxy.data(), sz.data());
        // Compares all registers and not just the output lists, so the run must also leave the
        // same queues, accumulators and flags for whatever executes next.
        EXPECT_EQ(allRegisters(), wantProject) << "trial " << trial;
        EXPECT_EQ(sxy, wantSxy);
        EXPECT_EQ(sz, wantSz);

        // Lighting: NCT per three, NCS for the rest.
        restore();
        std::vector<uint32_t> rgb(size_t(count) + 1), wantRgb(size_t(count) + 1);
        for (k = 0; k + 3 <= count; k += 3) {
            const SVECTOR a = vec(k), b = vec(k + 1), c = vec(k + 2);
            gte_ldv3(&a, &b, &c);
            // Uses sf = 1 and lm = 1, so lit values below 0 are held at 0 before they reach the
            // colours.
            doCOP2(gteCommand(GTE_OP_NCT, 1, 1));
            for (int i = 0; i < 3; i++)
                wantRgb[size_t(k + i)] = MFC2(GTE_RGB0 + i);
        }
        for (; k < count; k++) {
            const SVECTOR n = vec(k);
            gte_ldv0(&n);
            gte_ncs();
            wantRgb[size_t(k)] = MFC2(GTE_RGB2);
        }
        // Captures the state after the last normal, including the colour queue, for comparison
        // with the run that starts from the same snapshot.
        const std::vector<uint32_t> wantLight = allRegisters();
        restore();
        gteNormalColorRun(at, count, rgb.data());
        EXPECT_EQ(allRegisters(), wantLight) << "trial " << trial;
        EXPECT_EQ(rgb, wantRgb);

        // Average depth of three or four.
        const uint16_t depths[4] = {uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
        // The three-depth load does not write SZ0, which keeps its restored value; the final
        // register comparison covers that slot as well.
        for (int n : {3, 4}) {
            restore();
            if (n == 4)
                gte_ldsz4(depths[0], depths[1], depths[2], depths[3]);
            else
                gte_ldsz3(depths[0], depths[1], depths[2]);
            doCOP2(n == 4 ? GTE_AVSZ4 : GTE_AVSZ3);
            const std::vector<uint32_t> wantAverage = allRegisters();
            restore();
            const int32_t otz = n == 4 ? gteAverageZ4(depths[0], depths[1], depths[2], depths[3])
                                       : gteAverageZ3(depths[0], depths[1], depths[2]);
            // The returned depth must match the OTZ register, found at its data slot in the
            // interleaved snapshot.
            EXPECT_EQ(otz, int32_t(wantAverage[2 * GTE_OTZ]));
            EXPECT_EQ(allRegisters(), wantAverage) << "trial " << trial << " n " << n;
        }
    }
}
