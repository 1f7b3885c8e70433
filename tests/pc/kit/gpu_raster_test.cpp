/*
 * Draws small primitives through the graphics library and checks the 16-bit pixels that end up in
 * video memory. Drawing tests start from reset(), send packets with draw() or an ordering table,
 * and read the result back with px() or GR_ReadVRAM. Video memory and drawing state belong to the
 * library rather than to a test, so mode packets such as the texture page must go out before the
 * primitive that depends on them, and backgrounds must be planted after the reset. Expected values
 * are worked out by hand or, for quads, taken from an equivalent pair of triangles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "libgpu.h"

namespace {

// Red sits in the low five bits, then green, then blue, so rgb5(0, 31, 0) is 0x03E0. Components
// must be 0 to 31: nothing is masked, and a larger value spills into the next channel. Bit 15
// stays clear; tests that expect it OR in 0x8000.
u_short rgb5(int r, int g, int b) {
    return (u_short)(r | (g << 5) | (b << 10));
}

u_short px(int x, int y) {
    u_short v;
    GR_ReadVRAM(&v, x, y, 1, 1);
    return v;
}

// The pixel goes in as an image upload, not as a primitive, so a test can plant a background with
// any 16-bit value, top bit included, before drawing over it.
void setPx(int x, int y, u_short v) {
    RECT r = {(short)x, (short)y, 1, 1};
    LoadImage(&r, &v);
}

// A clean video memory and a 320x240 drawing environment at 0,0 without
// dithering.
void reset(int dither = 0) {
    ResetGraph(0);
    RECT all = {0, 0, 1024, 512};
    ClearImage(&all, 0, 0, 0);
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 240);
    // SetDefDrawEnv fills in the whole environment, so the dither flag is written after it and
    // before PutDrawEnv applies the structure.
    env.dtd = (u_char)dither;
    PutDrawEnv(&env);
}

template <typename P>
void draw(P* p) {
    // Ends the chain at this packet. Without it DrawOTag would follow whatever link the stack
    // packet happens to hold. It also overwrites an existing link, so a packet that is already
    // part of a chain must not be passed here.
    termPrim(p);
    DrawOTag(p);
}

// Sets the texture depth and page for sprites, and the blending mode for untextured primitives,
// none of which carry these themselves. The packet also rewrites the dither flag, so a test that
// called reset(1) has to pass dither = 1 here again.
void tpage(int tp, int abr, int x, int y, int dither = 0) {
    DR_TPAGE t;
    SetDrawTPage(&t, 1, dither, GetTPage(tp, abr, x, y));
    draw(&t);
}

void tile(int x, int y, int w, int h, int r, int g, int b, bool semi = false) {
    TILE t;
    setTile(&t);
    setXY0(&t, x, y);
    setWH(&t, w, h);
    setRGB0(&t, r, g, b);
    setSemiTrans(&t, semi);
    draw(&t);
}

// Bounds are half open: x1 and y1 are not visited. A pixel drawn in black counts as empty, so
// callers draw in visible colours.
int countNonZero(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) n += px(x, y) != 0;
    return n;
}

TEST(GpuRaster, TagsArePointerWide) {
    static_assert(sizeof(P_TAG) == 12, "tags hold a pointer and a length");
    POLY_F4 a, b;
    setaddr(&a, &b);
    EXPECT_EQ(nextPrim(&a), (void*)&b);
    // The value needs 47 bits, so a tag that kept only 24 or 32 bits of the address would fail the
    // round trip.
    uintptr_t high = (uintptr_t)0x7ffe12345678ull;
    setaddr(&a, high);
    EXPECT_EQ(getaddr(&a), high);
    termPrim(&a);
    EXPECT_TRUE(isendprim(&a));
}

TEST(GpuRaster, QuadCoversNoLastRowOrColumn) {
    reset();
    POLY_F4 q;
    setPolyF4(&q);
    setRGB0(&q, 255, 255, 255);
    // Corners at 10 and 20 give columns 10 to 19 and rows 20 to 29, 10 x 10 = 100 pixels. The
    // right and bottom edges belong to a neighbouring shape.
    setXY4(&q, 10, 20, 20, 20, 10, 30, 20, 30);
    draw(&q);
    EXPECT_EQ(countNonZero(0, 0, 64, 64), 100);
    EXPECT_NE(px(10, 20), 0);
    EXPECT_NE(px(19, 29), 0);
    EXPECT_EQ(px(20, 25), 0);
    EXPECT_EQ(px(15, 30), 0);

    reset();
    tile(5, 6, 4, 3, 255, 0, 0);
    EXPECT_EQ(countNonZero(0, 0, 32, 32), 12);
    EXPECT_EQ(px(8, 8), rgb5(31, 0, 0));
    EXPECT_EQ(px(9, 8), 0);
    EXPECT_EQ(px(8, 9), 0);
}

// Two triangles sharing an edge, drawn additively: a pixel drawn twice would
// be doubled, a pixel missed on the shared edge would be 0.
TEST(GpuRaster, SharedEdgeHasNoGapAndNoOverlap) {
    // Each row holds two triangles as x,y pairs. The first two points of a and b are the shared
    // edge, possibly in swapped order, and the lattice walk below relies on that placement.
    struct Case {
        int a[6], b[6];
    } cases[] = {
        {{4, 2, 16, 14, 2, 13}, {4, 2, 16, 14, 18, 3}},      // diagonal down-right
        {{16, 14, 4, 2, 2, 13}, {18, 3, 16, 14, 4, 2}},      // same, other windings
        {{10, 2, 10, 20, 2, 11}, {10, 2, 10, 20, 18, 11}},   // vertical edge
        {{2, 10, 20, 10, 11, 2}, {2, 10, 20, 10, 11, 18}},   // horizontal edge
        {{3, 18, 15, 6, 2, 4}, {3, 18, 15, 6, 19, 17}},      // diagonal up-right
    };
    for (const Case& c : cases) {
        reset();
        // Mode 1 adds front to back. On black, a colour of 64 becomes 64 >> 3 = 8 per channel when
        // drawn once and 16 when drawn twice, which is how overlap shows.
        tpage(0, 1, 0, 0);
        for (const int* t : {c.a, c.b}) {
            POLY_F3 p;
            setPolyF3(&p);
            setRGB0(&p, 64, 64, 64);
            setSemiTrans(&p, 1);
            setXY3(&p, t[0], t[1], t[2], t[3], t[4], t[5]);
            draw(&p);
        }
        int doubled = 0;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++) {
                u_short v = px(x, y);
                EXPECT_TRUE(v == 0 || v == rgb5(8, 8, 8)) << x << "," << y;
                doubled += v == rgb5(16, 16, 16);
            }
        EXPECT_EQ(doubled, 0);
        // Every lattice point strictly inside the shared edge is drawn once.
        int x0 = c.a[0], y0 = c.a[1], x1 = c.a[2], y1 = c.a[3];
        // The longer side of the edge gives the number of steps. For 4,2 to 16,14 it is 12, so i =
        // 1 to 11 visits 5,3 up to 15,13. The end points are left out because a corner pixel need
        // not belong to either triangle.
        int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 1; i < steps; i++) {
            // Steps that miss a whole pixel are skipped. In the present table the edges are
            // horizontal, vertical or at 45 degrees, so each step lands on one; an edge of another
            // slope would be tested at fewer points.
            if (((x1 - x0) * i) % steps || ((y1 - y0) * i) % steps) continue;
            int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
            EXPECT_EQ(px(x, y), rgb5(8, 8, 8)) << "edge point " << x << "," << y;
        }
    }
}

// A parallelogram quad is drawn in one pass; it must equal its two
// triangles, corners 0-1-2 and 1-2-3, pixel for pixel.
TEST(GpuRaster, ParallelogramQuadEqualsItsTwoTriangles) {
    // Corner 3 must equal corner 1 + corner 2 - corner 0, or the shape is no parallelogram. In the
    // skewed row that is 50 + 22 - 10 = 62 and 18 + 40 - 10 = 48.
    struct Case {
        int x[4], y[4];
    } cases[] = {
        {{10, 40, 10, 40}, {10, 10, 30, 30}},    // axis-aligned
        {{10, 50, 22, 62}, {10, 18, 40, 48}},    // skewed and turned
        {{40, 10, 40, 10}, {30, 30, 10, 10}},    // mirrored: other winding
        {{30, 52, 8, 30}, {4, 26, 26, 48}},      // diamond
    };
    std::vector<u_short> texels(64 * 64);
    // The multiplier scatters the values so that a texel read from the wrong place is noticed.
    // Setting bit 0 keeps texels from being 0, which would be transparent and leave holes.
    for (size_t i = 0; i < texels.size(); i++) texels[i] = (u_short)(i * 40503u) | 1;
    for (const Case& c : cases) {
        std::vector<u_short> quad(64 * 64), tris(64 * 64);
        for (int pass = 0; pass < 2; pass++) {
            // Both passes start from cleared memory, so the texture is uploaded again each time.
            // Dithering is on because it depends on screen position and would reveal any
            // difference in the interpolated colours.
            reset(1);
            RECT tr = {640, 0, 64, 64};
            LoadImage(&tr, texels.data());
            tpage(2, 0, 640, 0, 1);
            // Texture coordinates and colours follow the same rule as the corners: 30 + 5 - 0 =
            // 35, 4 + 20 - 0 = 24, and for red 100 + 150 - 200 = 50. One gradient therefore fits
            // the whole quad; changing a single corner would make the two triangles differ from
            // it.
            int u[4] = {0, 30, 5, 35}, v[4] = {0, 4, 20, 24};
            int r[4] = {200, 100, 150, 50};
            POLY_GT4 q;
            setPolyGT4(&q);
            setXY4(&q, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]);
            setUV4(&q, u[0], v[0], u[1], v[1], u[2], v[2], u[3], v[3]);
            setRGB0(&q, r[0], 128, 60);
            setRGB1(&q, r[1], 128, 70);
            setRGB2(&q, r[2], 128, 80);
            setRGB3(&q, r[3], 128, 90);
            q.tpage = GetTPage(2, 0, 640, 0);
            if (pass == 0) {
                draw(&q);
            } else {
                POLY_GT3 t[2];
                for (int k = 0; k < 2; k++) {
                    setPolyGT3(&t[k]);
                    t[k].tpage = q.tpage;
                }
                setXY3(&t[0], q.x0, q.y0, q.x1, q.y1, q.x2, q.y2);
                setUV3(&t[0], q.u0, q.v0, q.u1, q.v1, q.u2, q.v2);
                setRGB0(&t[0], q.r0, q.g0, q.b0);
                setRGB1(&t[0], q.r1, q.g1, q.b1);
                setRGB2(&t[0], q.r2, q.g2, q.b2);
                setXY3(&t[1], q.x1, q.y1, q.x2, q.y2, q.x3, q.y3);
                setUV3(&t[1], q.u1, q.v1, q.u2, q.v2, q.u3, q.v3);
                setRGB0(&t[1], q.r1, q.g1, q.b1);
                setRGB1(&t[1], q.r2, q.g2, q.b2);
                setRGB2(&t[1], q.r3, q.g3, q.b3);
                draw(&t[0]);
                draw(&t[1]);
            }
            GR_ReadVRAM(pass ? tris.data() : quad.data(), 0, 0, 64, 64);
        }
        EXPECT_EQ(quad, tris) << c.x[0] << "," << c.y[0];
        // Two blank images would also compare equal, so this makes sure something was really
        // drawn.
        EXPECT_GT(std::count_if(quad.begin(), quad.end(), [](u_short v) { return v != 0; }), 100);
    }
}

TEST(GpuRaster, SemiTransparencyModes) {
    // Front colours are cut to five bits before blending. Mode 0 halves the sum, not each part:
    // blue 31 with front 8 >> 3 = 1 gives 32 / 2 = 16. Mode 2 gives 10 - 15, held at 0. Mode 3
    // adds a quarter rounded down: green 20 + 31 / 4 = 27.
    struct Case {
        int abr;
        u_short back;
        int r, g, b;  // front colour, 8-bit
        u_short want;
    } cases[] = {
        {0, rgb5(10, 20, 30), 80, 160, 240, rgb5(10, 20, 30)},  // half back + half front
        {0, rgb5(11, 0, 31), 0, 0, 8, rgb5(5, 0, 16)},
        {1, rgb5(10, 20, 30), 80, 80, 80, rgb5(20, 30, 31)},    // add, clamped
        {2, rgb5(10, 20, 30), 120, 80, 8, rgb5(0, 10, 29)},     // subtract, clamped at 0
        {3, rgb5(10, 20, 30), 64, 255, 8, rgb5(12, 27, 30)},    // back + front / 4
    };
    for (const Case& c : cases) {
        reset();
        setPx(40, 40, c.back);
        tpage(0, c.abr, 0, 0);
        tile(40, 40, 1, 1, c.r, c.g, c.b, true);
        EXPECT_EQ(px(40, 40), c.want) << "mode " << c.abr;
        // Without the semi-transparency flag the front replaces the back.
        tile(40, 40, 1, 1, c.r, c.g, c.b, false);
        EXPECT_EQ(px(40, 40), rgb5(c.r >> 3, c.g >> 3, c.b >> 3));
    }
}

// Texture page at 640,0; colour table at 0,480.
void loadTexture(int depth, const std::vector<u_short>& words, int wordsPerRow) {
    // Width is counted in 16-bit words, not texels: one word holds four 4-bit or two 8-bit
    // indices. wordsPerRow must not be 0, and should divide the number of words, since a leftover
    // part row is not uploaded.
    RECT r = {640, 0, (short)wordsPerRow, (short)(words.size() / wordsPerRow)};
    LoadImage(&r, words.data());
    std::vector<u_short> clut(256);
    // Red and green depend on the index, so a wrong lookup shows. Entry 200 becomes red 200 & 31 =
    // 8 and green 50 & 31 = 18. The constant blue of 3 keeps these entries from being 0, which
    // means transparent.
    for (int i = 0; i < 256; i++) clut[(size_t)i] = rgb5(i & 31, (i >> 2) & 31, 3);
    clut[0] = 0;
    clut[1] = 0x8000 | rgb5(20, 20, 20);  // opaque black-bit entry that blends
    RECT c = {0, 480, 256, 1};
    LoadImage(&c, clut.data());
}

TEST(GpuRaster, TexelsThroughColourTablesAndDirect) {
    struct Case {
        int depth;
        // Indices are unpacked from the low end. 0x1502 yields 2, 0, 5, 1 from its nibbles; 0x01c8
        // yields 0xc8 = 200 and then 1 from its bytes.
        std::vector<u_short> words;  // one row
        int perRow;
        u_short want[4];  // texels u = 0..3, 0 meaning the background stays
    } cases[] = {
        // 4-bit: indices 2, 0, 5, 1 in one word.
        {0, {0x1502}, 1, {rgb5(2, 0, 3), 0, rgb5(5, 1, 3), (u_short)(0x8000 | rgb5(20, 20, 20))}},
        // 8-bit: indices 7, 0, 200, 1.
        {1, {0x0007, 0x01c8}, 2, {rgb5(7, 1, 3), 0, rgb5(200 & 31, 50 & 31, 3), (u_short)(0x8000 | rgb5(20, 20, 20))}},
        // 15-bit direct: 0 is transparent, 0x8000 is drawn black.
        {2, {rgb5(1, 2, 3), 0, 0x8000, rgb5(31, 31, 31)}, 4, {rgb5(1, 2, 3), 0, 0x8000, rgb5(31, 31, 31)}},
    };
    for (const Case& c : cases) {
        reset();
        // The grey background separates a skipped texel, which leaves 9,9,9, from one drawn in
        // black.
        for (int x = 50; x < 54; x++) setPx(x, 60, rgb5(9, 9, 9));
        loadTexture(c.depth, c.words, c.perRow);
        tpage(c.depth, 0, 640, 0);
        SPRT s;
        setSprt(&s);
        setShadeTex(&s, 1);
        setXY0(&s, 50, 60);
        setWH(&s, 4, 1);
        setUV0(&s, 0, 0);
        s.clut = GetClut(0, 480);
        setRGB0(&s, 128, 128, 128);
        draw(&s);
        for (int u = 0; u < 4; u++) {
            u_short want = c.want[u] ? c.want[u] : rgb5(9, 9, 9);
            EXPECT_EQ(px(50 + u, 60), want) << "depth " << c.depth << " u " << u;
        }
    }
}

TEST(GpuRaster, ModulationAndTexelBlending) {
    // Each texel channel becomes texel * colour / 128, rounded down and held at 31. With 255, a
    // texel of 16,8,30 gives 31, 15 and 59, the last clamped to 31. In the blended case the
    // background of 8 averages with 16 to 12, and the top bit stays set.
    struct Case {
        int colour;
        bool semi;
        u_short texel;
        u_short want;
    } cases[] = {
        {128, false, rgb5(16, 8, 30), rgb5(16, 8, 30)},    // 128 leaves the texel
        {64, false, rgb5(16, 8, 30), rgb5(8, 4, 15)},
        {255, false, rgb5(16, 8, 30), rgb5(31, 15, 31)},   // brightened, clamped
        // Semi-transparency only where the texel's top bit is set.
        {128, true, rgb5(16, 16, 16), rgb5(16, 16, 16)},
        {128, true, (u_short)(0x8000 | rgb5(16, 16, 16)), (u_short)(0x8000 | rgb5(12, 12, 12))},
    };
    for (const Case& c : cases) {
        reset();
        setPx(70, 70, rgb5(8, 8, 8));
        RECT r = {640, 0, 1, 1};
        LoadImage(&r, &c.texel);
        tpage(2, 0, 640, 0);
        POLY_FT4 p;
        setPolyFT4(&p);
        setRGB0(&p, c.colour, c.colour, c.colour);
        setSemiTrans(&p, c.semi);
        setXYWH(&p, 70, 70, 1, 1);
        setUV4(&p, 0, 0, 0, 0, 0, 0, 0, 0);
        p.tpage = GetTPage(2, 0, 640, 0);
        draw(&p);
        EXPECT_EQ(px(70, 70), c.want) << "colour " << c.colour;
    }
}

TEST(GpuRaster, TextureWindowRepeatsABlock) {
    reset();
    std::vector<u_short> row(32);
    // Red holds the column number, so a drawn pixel tells which texel was fetched.
    for (int i = 0; i < 32; i++) row[(size_t)i] = rgb5(i, 1, 1);
    RECT r = {640, 0, 32, 1};
    LoadImage(&r, row.data());
    DR_MODE m;
    RECT tw = {8, 0, 8, 0};  // 8-texel window starting at u 8
    SetDrawMode(&m, 1, 0, GetTPage(2, 0, 640, 0), &tw);
    draw(&m);
    SPRT s;
    setSprt(&s);
    setShadeTex(&s, 1);
    setXY0(&s, 0, 100);
    // Twenty pixels cover two full repeats and half of a third: x = 7 reads texel 15, x = 8 goes
    // back to 8, and x = 19 reads 11.
    setWH(&s, 20, 1);
    setUV0(&s, 0, 0);
    draw(&s);
    for (int x = 0; x < 20; x++) EXPECT_EQ(px(x, 100), rgb5(8 + (x & 7), 1, 1)) << x;
}

TEST(GpuRaster, DrawingAreaOffsetAndMask) {
    // A drawing area of height 0 draws nothing.
    reset();
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 0);
    PutDrawEnv(&env);
    tile(0, 0, 50, 50, 255, 255, 255);
    POLY_F3 p;
    setPolyF3(&p);
    setRGB0(&p, 255, 255, 255);
    setXY3(&p, 0, 0, 40, 0, 0, 40);
    draw(&p);
    EXPECT_EQ(countNonZero(0, 0, 64, 64), 0);

    // The area clips and the offset moves.
    reset();
    // The default environment takes its offset from the same corner as its area. The tile at -5,-5
    // lands on 95,45 to 124,74 and is cut to the 10 x 10 area, hence 100 pixels.
    SetDefDrawEnv(&env, 100, 50, 10, 10);
    PutDrawEnv(&env);
    tile(-5, -5, 30, 30, 255, 255, 255);
    EXPECT_EQ(countNonZero(90, 40, 130, 70), 100);
    EXPECT_NE(px(100, 50), 0);
    EXPECT_NE(px(109, 59), 0);
    EXPECT_EQ(px(110, 59), 0);

    // An environment with the background flag clears its area.
    reset();
    SetDefDrawEnv(&env, 10, 10, 4, 4);
    env.isbg = 1;
    setRGB0(&env, 255, 0, 0);
    PutDrawEnv(&env);
    EXPECT_EQ(countNonZero(0, 0, 32, 32), 16);
    EXPECT_EQ(px(13, 13), rgb5(31, 0, 0));

    // A DR_AREA / DR_OFFSET pair does the same from a packet chain.
    reset();
    DR_AREA a;
    RECT ar = {200, 200, 4, 4};
    SetDrawArea(&a, &ar);
    DR_OFFSET o;
    u_short ofs[2] = {200, 200};
    SetDrawOffset(&o, ofs);
    // Only the last packet is terminated, and drawing starts at the first. The area and offset
    // stay in force afterwards, so the tile at 1,1 starts at 201,201 and keeps 3 x 3 pixels of the
    // 4 x 4 area.
    catPrim(&a, &o);
    termPrim(&o);
    DrawOTag(&a);
    tile(1, 1, 10, 10, 0, 255, 0);
    EXPECT_EQ(countNonZero(190, 190, 220, 220), 9);

    // Mask: set the top bit on drawn pixels; with the check on, masked
    // pixels are kept.
    reset();
    DR_STP stp;
    SetDrawStp(&stp, 1);
    draw(&stp);
    tile(0, 0, 1, 1, 255, 0, 0);
    EXPECT_EQ(px(0, 0), 0x8000 | rgb5(31, 0, 0));
    DR_TPAGE none;
    // The packet serves only as a carrier for one raw command word, so its length is set by hand.
    setlen(&none, 1);
    none.code[0] = 0xE6000002;  // check the mask, do not set it
    draw(&none);
    // The tile spans one masked and one unmasked pixel. The second gets plain blue without the top
    // bit, since this mode no longer sets it.
    tile(0, 0, 2, 1, 0, 0, 255);
    EXPECT_EQ(px(0, 0), 0x8000 | rgb5(31, 0, 0));
    EXPECT_EQ(px(1, 0), rgb5(0, 0, 31));
}

TEST(GpuRaster, DitherOnlyShadedPrimitives) {
    for (int dither : {0, 1}) {
        reset(dither);
        POLY_G4 g;
        // Equal corner colours make the shape flat, but it still counts as shaded, so dithering
        // alone can change a pixel. 101 >> 3 is 12, while 101 + 3 = 104 gives 13.
        setPolyG4(&g);
        setRGB0(&g, 101, 101, 101);
        setRGB1(&g, 101, 101, 101);
        setRGB2(&g, 101, 101, 101);
        setRGB3(&g, 101, 101, 101);
        setXYWH(&g, 0, 0, 4, 4);
        draw(&g);
        // 101 + the matrix value at (2,1), +3, crosses to the next step.
        EXPECT_EQ(px(2, 1), dither ? rgb5(13, 13, 13) : rgb5(12, 12, 12));
        EXPECT_EQ(px(0, 0), rgb5(12, 12, 12));
        // Pixel 10,1 has the same place in the 4 x 4 dither pattern as 2,1, so a dithered tile
        // would show 13 there.
        tile(8, 0, 4, 4, 101, 101, 101);
        EXPECT_EQ(px(10, 1), rgb5(12, 12, 12));
    }
}

TEST(GpuRaster, GouraudAndLines) {
    reset();
    POLY_G3 g;
    setPolyG3(&g);
    setRGB0(&g, 248, 0, 0);
    setRGB1(&g, 0, 248, 0);
    setRGB2(&g, 0, 0, 248);
    setXY3(&g, 0, 0, 30, 0, 0, 30);
    draw(&g);
    EXPECT_EQ(px(0, 0), rgb5(31, 0, 0));
    u_short mid = px(10, 10);
    EXPECT_GT(mid & 31, 0);
    EXPECT_GT((mid >> 5) & 31, 0);
    EXPECT_GT((mid >> 10) & 31, 0);

    reset();
    LINE_F2 l;
    setLineF2(&l);
    setRGB0(&l, 255, 255, 255);
    // Both end points are drawn, one pixel per column, which makes five.
    setXY2(&l, 0, 0, 4, 2);
    draw(&l);
    EXPECT_EQ(countNonZero(0, 0, 8, 8), 5);
    EXPECT_NE(px(0, 0), 0);
    EXPECT_NE(px(4, 2), 0);

    reset();
    LINE_F3 pl;
    setLineF3(&pl);
    setRGB0(&pl, 255, 255, 255);
    // Four pixels across and three more down; the corner at 3,0 belongs to both segments but is
    // counted once.
    setXY3(&pl, 0, 0, 3, 0, 3, 3);
    draw(&pl);
    EXPECT_EQ(countNonZero(0, 0, 8, 8), 7);
}

TEST(GpuRaster, OrderingTableDrawsFarEntriesFirst) {
    reset();
    OT_TAG ot[4];
    // Links each entry to the one before it, with entry 0 ending the chain. Drawing must therefore
    // start at the highest entry, and index 0 ends up in front.
    ClearOTagR(ot, 4);
    TILE far_, near_, sameA, sameB;
    for (TILE* t : {&far_, &near_, &sameA, &sameB}) {
        setTile(t);
        setXY0(t, 0, 0);
        setWH(t, 2, 2);
    }
    setRGB0(&far_, 255, 0, 0);
    setRGB0(&near_, 0, 0, 255);
    addPrim(&ot[0], &near_);
    addPrim(&ot[3], &far_);
    setXY0(&sameA, 10, 0);
    setXY0(&sameB, 10, 0);
    setRGB0(&sameA, 0, 255, 0);
    setRGB0(&sameB, 255, 255, 255);
    addPrim(&ot[1], &sameA);
    addPrim(&ot[1], &sameB);  // linked last, drawn first
    DrawOTag(&ot[3]);
    EXPECT_EQ(px(0, 0), rgb5(0, 0, 31));
    EXPECT_EQ(px(10, 0), rgb5(0, 31, 0));
}

TEST(GpuRaster, VramCopyPacket) {
    reset();
    u_short src[6] = {1, 2, 3, 4, 5, 6};
    RECT r = {300, 300, 3, 2};
    LoadImage(&r, src);
    DR_MOVE m;
    SetDrawMove(&m, &r, 20, 30);
    // The length counts the five words after the tag, not the tag itself.
    EXPECT_EQ(getlen(&m), 5u);
    EXPECT_EQ(m.code[0], 0x80000000u);
    draw(&m);
    u_short out[6];
    GR_ReadVRAM(out, 20, 30, 3, 2);
    EXPECT_EQ(0, memcmp(out, src, sizeof src));
}

TEST(GpuRaster, ClearedTablesLinkBackwardsAtAnyLengthAndAlignment) {
    // Tables of host-kept mirrors start wherever their allocation does, so
    // both 4-byte alignments are tried, and lengths around the 4-entry blocks.
    alignas(16) unsigned char bytes[sizeof(OT_TAG) * 20 + 4];
    // An offset of 4 moves the table off the buffer's 16-byte alignment. The buffer has room for
    // 20 entries, so the byte after the longest table, 13 entries, is still inside it.
    for (size_t offset : {0, 4})
        for (int n = 0; n <= 13; n++) {
            OT_TAG* ot = (OT_TAG*)(bytes + offset);
            // The filler makes a field that was never written, or a byte written past the end,
            // stand out. With n = 0 the very first byte must survive.
            memset(bytes, 0xAB, sizeof bytes);
            kitLinkBackwards(ot, n);
            for (int i = 0; i < n; i++) {
                // By value: the packed fields may sit off their alignment.
                const uintptr_t addr = ot[i].addr;
                const u_int len = ot[i].len;
                EXPECT_EQ(addr, i ? (uintptr_t)&ot[i - 1] : TERMPRIM_ADDR) << offset << " " << n << " " << i;
                EXPECT_EQ(len, 0u);
            }
            EXPECT_EQ(bytes[offset + sizeof(OT_TAG) * (size_t)n], 0xAB) << "wrote past entry " << n;
        }
}

}  // namespace
