// Matrix products, rotations, parallel lights, coordinate systems, the view
// and TIM information, in the console's fixed point.
#include "pc/libgs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Rot = std::array<std::array<int, 3>, 3>;

// Feeds the matrix, light, view, coordinate and TIM functions small inputs with exactly known
// results, where 4096 stands for 1.0 and a full turn is 4096 angle units. withRot builds a matrix
// from plain integers and rotOf turns the rotation part back into an array, so that results
// compare and print as a whole. The lights, the view and the light colours live in globals of the
// library; tests that depend on a clean state call GsInitGraph first. The expected values include
// the truncation of the integer arithmetic, so a mathematically closer result would fail.
Rot rotOf(const MATRIX& m) {
    Rot r;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r[i][j] = m.m[i][j];
    return r;
}

// Elements are narrowed to 16 bits as the structure stores them, and the translation defaults to
// zero.
MATRIX withRot(const Rot& r, int32_t tx = 0, int32_t ty = 0, int32_t tz = 0) {
    MATRIX m = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m.m[i][j] = (short)r[i][j];
    m.t[0] = tx;
    m.t[1] = ty;
    m.t[2] = tz;
    return m;
}

const Rot IDENTITY = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};

TEST(GsMatrix, ProductsSaturateAndMayWriteOverAnInput) {
    Rot full;
    for (auto& row : full) row = {32767, 32767, 32767};
    MATRIX a = withRot(full, 1, 2, 3), b = withRot(full);
    // MulMatrix leaves its product in the first argument, while MulMatrix2 further down leaves it
    // in the second; the checks look at a and p accordingly.
    __wrap_MulMatrix(&a, &b);  // 3 x 32767^2 >> 12 = 786384 before saturation
    for (auto& row : rotOf(a))
        for (int v : row) EXPECT_EQ(v, 32767);
    EXPECT_EQ(a.t[0], 1);  // translations stay

    Rot neg;
    for (auto& row : neg) row = {-32768, -32768, -32768};
    MATRIX n = withRot(neg), p = withRot(full);
    // 3 x -32768 x 32767 >> 12 = -786408, which saturates at the lower bound.
    __wrap_MulMatrix2(&n, &p);
    for (auto& row : rotOf(p))
        for (int v : row) EXPECT_EQ(v, -32768);

    MATRIX q = withRot({{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}});  // a quarter turn about Z
    // Both inputs and the output are one matrix, so the product must be finished before it is
    // stored. Two quarter turns make the half turn expected below.
    __wrap_MulMatrix(&q, &q);
    EXPECT_EQ(rotOf(q), (Rot{{{-4096, 0, 0}, {0, -4096, 0}, {0, 0, 4096}}}));
    MATRIX m0 = withRot({{{4096, 0, 0}, {0, 2048, 0}, {0, 0, 4096}}}), m1 = withRot({{{1, 2, 3}, {4, 4096, 6}, {7, 8, 4096}}});
    __wrap_MulMatrix2(&m0, &m1);
    // Only the middle row is scaled, by 2048/4096: 4, 4096 and 6 become 2, 2048 and 3.
    EXPECT_EQ(rotOf(m1), (Rot{{{1, 2, 3}, {2, 2048, 3}, {7, 8, 4096}}}));
}

TEST(GsMatrix, ScaleMultipliesColumnsAndWrapsInSixteenBits) {
    // Each column is multiplied by one component of the vector, here 2.0, 1.0 and 0. Unlike the
    // products above, the result is cut to 16 bits without saturation: 20000 x 2 = 40000 is stored
    // as -25536.
    MATRIX m = withRot({{{4096, 4096, 4096}, {100, -100, 7}, {20000, 1, 1}}});
    const VECTOR v = {8192, 4096, 0, 0};
    __wrap_ScaleMatrix(&m, &v);
    EXPECT_EQ(rotOf(m), (Rot{{{8192, 4096, 0}, {200, -100, 0}, {(int16_t)40000, 1, 0}}}));
}

struct RotCase {
    SVECTOR angles;
    Rot want;
};

TEST(GsMatrix, RotationZYXFollowsTheAngleSigns) {
    // 1024 is a quarter turn. The last case adds a full turn of 4096 to it and must give the same
    // matrix. The translation set before the call has to survive it.
    const RotCase cases[] = {
        {{0, 0, 0, 0}, IDENTITY},
        {{0, 0, 1024, 0}, {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}}},
        {{-1024, 0, 0, 0}, {{{4096, 0, 0}, {0, 0, 4096}, {0, -4096, 0}}}},
        {{0, 1024, 0, 0}, {{{0, 0, 4096}, {0, 4096, 0}, {-4096, 0, 0}}}},
        {{0, 0, 4096 + 1024, 0}, {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}}},
    };
    for (const RotCase& c : cases) {
        MATRIX m = withRot(IDENTITY, 5, 6, 7);
        __wrap_RotMatrixZYX_gte(&c.angles, &m);
        EXPECT_EQ(rotOf(m), c.want) << c.angles.vx << "," << c.angles.vy << "," << c.angles.vz;
        EXPECT_EQ(m.t[2], 7);
    }
}

struct LightCase {
    int32_t idx;
    GsF_LIGHT light;
    int32_t result;
    std::array<int, 3> row, column;  // light row idx, colour column idx
};

TEST(GsLight, ParallelLightsAreUnitRowsAndColourColumns) {
    // The row is the direction made unit length and negated, cut toward zero: (3, 4, 0) has length
    // 5, so 3/5 x 4096 = 2457.6 gives -2457. A colour is scaled by 4096/255, so 128 gives 2056.
    const LightCase cases[] = {
        {0, {0, 0, 4096, 255, 255, 255}, 0, {0, 0, -4096}, {4096, 4096, 4096}},
        {1, {3, 4, 0, 255, 0, 128}, 0, {-2457, -3276, 0}, {4096, 0, 2056}},
        {2, {0, 1 << 30, 0, 1, 2, 3}, 0, {0, -4096, 0}, {16, 32, 48}},  // 32-bit shifts would overflow
    };
    GsInitGraph(320, 240, 1, 1, 0);
    for (const LightCase& c : cases) {
        EXPECT_EQ(GsSetFlatLight(c.idx, &c.light), c.result);
        EXPECT_EQ((std::array<int, 3>{GsLIGHTWSMATRIX.m[c.idx][0], GsLIGHTWSMATRIX.m[c.idx][1],
                                      GsLIGHTWSMATRIX.m[c.idx][2]}),
                  c.row);
        const MATRIX& colour = *gsColorMatrix();
        EXPECT_EQ((std::array<int, 3>{colour.m[0][c.idx], colour.m[1][c.idx], colour.m[2][c.idx]}), c.column);
    }
    const MATRIX before = GsLIGHTWSMATRIX;
    const GsF_LIGHT dark = {0, 0, 0, 255, 255, 255};
    EXPECT_EQ(GsSetFlatLight(0, &dark), -1);
    const GsF_LIGHT some = {1, 0, 0, 9, 9, 9};
    EXPECT_EQ(GsSetFlatLight(3, &some), 0);
    // Neither the zero direction, which returns -1, nor index 3, which returns 0, may touch the
    // light matrix.
    EXPECT_EQ(memcmp(&before, &GsLIGHTWSMATRIX, sizeof before), 0);
    GsInitGraph(320, 240, 1, 1, 0);
    EXPECT_EQ(rotOf(GsLIGHTWSMATRIX), Rot{});
}

struct ViewCase {
    const char* label;
    GsRVIEW2 view;
    int32_t result;
    Rot rot;
    std::array<int32_t, 3> t;
};

TEST(GsView, ViewMatrixFromViewpointReferenceAndTwist) {
    // The translation comes from the rounded matrix: 2 x 64000 x 2896 / 4096 = 90500, where the
    // exact distance would be about 90510. The twist counts 4096 to a degree, so 360 x 1024 is 90
    // degrees. A viewpoint equal to its reference returns 1 with an identity matrix and no
    // translation.
    const ViewCase cases[] = {
        {"straight ahead", {0, 0, -1000, 0, 0, 0, 0, nullptr}, 0, IDENTITY, {0, 0, 1000}},
        {"down at 45 degrees", {0, -1000, -1000, 0, 0, 0, 0, nullptr}, 0,
         {{{4096, 0, 0}, {0, 2896, -2896}, {0, 2896, 2896}}}, {0, 0, 1414}},
        {"beyond 16 bits scales the angles only", {0, -64000, -64000, 0, 0, 0, 0, nullptr}, 0,
         {{{4096, 0, 0}, {0, 2896, -2896}, {0, 2896, 2896}}}, {0, 0, 90500}},
        {"far along z", {0, 0, -100000, 0, 0, 0, 0, nullptr}, 0, IDENTITY, {0, 0, 100000}},
        {"quarter twist", {0, 0, -1000, 0, 0, 0, 360 * 1024, nullptr}, 0,
         {{{0, 4096, 0}, {-4096, 0, 0}, {0, 0, 4096}}}, {0, 0, 1000}},
        {"looking along x", {-500, 0, 0, 0, 0, 0, 0, nullptr}, 0, {{{0, 0, -4096}, {0, 4096, 0}, {4096, 0, 0}}},
         {0, 0, 500}},
        {"same point", {7, 7, 7, 7, 7, 7, 0, nullptr}, 1, IDENTITY, {0, 0, 0}},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(GsSetRefView2(&c.view), c.result);
        EXPECT_EQ(rotOf(GsWSMATRIX), c.rot);
        EXPECT_EQ((std::array<int32_t, 3>{GsWSMATRIX.t[0], GsWSMATRIX.t[1], GsWSMATRIX.t[2]}), c.t);
    }
}

TEST(GsView, ViewGivenInACoordinateSystemTakesItsInverse) {
    GsInitGraph(320, 240, 1, 1, 0);
    GsCOORDINATE2 frame = {};
    frame.coord = withRot(IDENTITY, 0, 0, 500);
    GsRVIEW2 view = {0, 0, -1000, 0, 0, 0, 0, &frame};
    EXPECT_EQ(GsSetRefView2(&view), 0);
    EXPECT_EQ(rotOf(GsWSMATRIX), IDENTITY);
    // The viewpoint at z -1000 lies at -500 globally once the frame's 500 is added.
    EXPECT_EQ(GsWSMATRIX.t[2], 500);  // the view sits 500 further back in global terms
}

TEST(GsCoord, LocalToGlobalComposesTheChainAndReusesValidResults) {
    GsInitGraph(320, 240, 1, 1, 0);
    GsCOORDINATE2 root = {}, mid = {}, leaf = {};
    root.coord = withRot({{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}}, 100, 0, 0);
    mid.coord = withRot(IDENTITY, 10, 0, 0);
    leaf.coord = withRot(IDENTITY, 0, 0, 1);
    mid.super = &root;
    leaf.super = &mid;
    MATRIX out;
    GsGetLw(&leaf, &out);
    EXPECT_EQ(rotOf(out), rotOf(root.coord));
    // The root's quarter turn carries the middle node's (10, 0, 0) to (0, 10, 0); adding the
    // root's 100 and the leaf's 1 gives (100, 10, 1).
    EXPECT_EQ((std::array<int32_t, 3>{out.t[0], out.t[1], out.t[2]}), (std::array<int32_t, 3>{100, 10, 1}));
    EXPECT_EQ(leaf.flg, 1u);
    EXPECT_EQ(mid.flg, 1u);

    leaf.workm.t[0] = 12345;  // a valid cached result is returned as it is
    GsGetLw(&leaf, &out);
    EXPECT_EQ(out.t[0], 12345);

    mid.coord.t[0] = 20;
    // Clearing the changed node alone is not enough: the leaf would still return its own cached
    // result, so the flags below a change must be cleared as well.
    mid.flg = 0;
    leaf.flg = 0;
    GsGetLw(&leaf, &out);
    EXPECT_EQ((std::array<int32_t, 3>{out.t[0], out.t[1], out.t[2]}), (std::array<int32_t, 3>{100, 20, 1}));

    root.flg = 7;  // a stale root: the changed node is recomputed from its parent's cache
    root.workm = withRot(IDENTITY, 1, 2, 3);
    mid.flg = 0;
    leaf.flg = 0;
    GsGetLw(&leaf, &out);
    // The root's cached (1, 2, 3) is used instead of its coord: 1 + 20, 2 and 3 + 1.
    EXPECT_EQ((std::array<int32_t, 3>{out.t[0], out.t[1], out.t[2]}), (std::array<int32_t, 3>{21, 2, 4}));
}

TEST(GsCoord, ChainsLongerThanAHundredGiveTheCachedResult) {
    GsInitGraph(320, 240, 1, 1, 0);
    std::vector<GsCOORDINATE2> chain(101);
    // From element 0 the chain has 101 nodes, one too many, so the 77 placed in its cache comes
    // back. From element 1 it has 100, each adding 1.
    for (size_t i = 0; i + 1 < chain.size(); i++) chain[i].super = &chain[i + 1];
    for (GsCOORDINATE2& c : chain) c.coord = withRot(IDENTITY, 1, 0, 0);
    chain[0].workm = withRot(IDENTITY, 77, 0, 0);
    MATRIX out;
    GsGetLw(&chain[0], &out);
    EXPECT_EQ(out.t[0], 77);
    GsGetLw(&chain[1], &out);  // a hundred nodes reach the root
    EXPECT_EQ(out.t[0], 100);
}

// The heads are x, y, width and height, packed two to a word, and a block's length counts its own
// 12 header bytes. The colour table block is written only when bit 3 of the flags is set.
std::vector<uint32_t> timWords(uint32_t flags, const std::vector<uint16_t>& clutHead, const std::vector<uint16_t>& imageHead,
                               int clutWords, int imageWords) {
    std::vector<uint32_t> w = {0x10, flags};
    if (flags & 8) {
        w.push_back(12 + clutWords * 4);
        w.push_back(clutHead[0] | clutHead[1] << 16);
        w.push_back(clutHead[2] | clutHead[3] << 16);
        w.insert(w.end(), clutWords, 0xAAAAAAAA);
    }
    w.push_back(12 + imageWords * 4);
    w.push_back(imageHead[0] | imageHead[1] << 16);
    w.push_back(imageHead[2] | imageHead[3] << 16);
    w.insert(w.end(), imageWords, 0x55555555);
    return w;
}

TEST(GsTim, InfoPointsIntoTheBlocksOrAtThePlaceholder) {
    std::vector<uint32_t> eight = timWords(9, {0, 480, 256, 1}, {320, 0, 8, 4}, 128, 16);
    GsIMAGE im;
    // The function is given the flags word, one past the identifier. The colours start at word 5,
    // and the pixels follow 128 words of colours and the 3 header words of the image block.
    GsGetTimInfo(&eight[1], &im);
    EXPECT_EQ(im.pmode, 1u);
    EXPECT_EQ((const void*)im.clut, (const void*)&eight[5]);
    EXPECT_EQ((const void*)im.pixel, (const void*)&eight[5 + 128 + 3]);
    EXPECT_EQ(im.cy, 480);
    EXPECT_EQ(im.cw, 256);
    EXPECT_EQ(im.px, 320);
    EXPECT_EQ(im.ph, 4);

    std::vector<uint32_t> direct = timWords(2, {}, {0, 0, 2, 2}, 0, 4);
    GsGetTimInfo(&direct[1], &im);
    EXPECT_EQ(im.clut, nullptr);
    EXPECT_EQ((const void*)im.pixel, (const void*)&direct[5]);

    std::vector<uint32_t> empty = timWords(2, {}, {5, 5, 0, 9}, 0, 0);
    GsGetTimInfo(&empty[1], &im);
    // A picture of zero width gets the placeholder's position too, so px is 0 and not the 5 in its
    // header.
    EXPECT_EQ(im.pixel, EMPTY_IMAGE);
    EXPECT_EQ(im.px, 0);
}

}  // namespace
