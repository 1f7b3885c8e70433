// The rasteriser against pictures it made before: a fixed random stream of
// every primitive kind, draw mode, texture window, mask and drawing area
// over a random video memory. Any change in what reaches a single pixel
// changes a round's hash; a faster renderer must keep all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gpu_internal.h"

namespace {

struct Rng {
    uint32_t s;
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int below(int n) { return (int)(next() % (uint32_t)n); }
    bool oneIn(int n) { return below(n) == 0; }
};

uint64_t fnv1a(const uint16_t* p, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) {
        h = (h ^ (p[i] & 0xff)) * 0x100000001b3ull;
        h = (h ^ (p[i] >> 8)) * 0x100000001b3ull;
    }
    return h;
}

// Texels and colour tables come from video memory itself, so it starts
// random, with enough zero words for transparent texels and entries.
void randomVram(Rng& r) {
    for (uint16_t& w : kitGpu.vram) w = r.oneIn(6) ? 0 : (uint16_t)r.next();
}

uint32_t xy(int x, int y) {
    return (uint32_t)(x & 0x7ff) | ((uint32_t)(y & 0x7ff) << 16);
}

struct Scene {
    Rng r;
    std::vector<uint32_t> w;
    int cx = 0, cy = 0, spread = 0;

    uint32_t colour() {
        if (r.oneIn(4)) return 0x808080;
        return r.next() & 0xffffff;
    }
    int around(int c) { return c + r.below(2 * spread + 1) - spread; }
    // The draws are sequenced by hand: the order of a call's arguments is the
    // compiler's choice, and the pictures must not change with it.
    uint32_t vertex() {
        const int y = around(cy), x = around(cx);
        return xy(x, y);
    }
    uint32_t uv(int u0, int v0, int reach) {
        int u = (u0 + r.below(reach + 1)) & 0xff, v = (v0 + r.below(reach + 1)) & 0xff;
        return (uint32_t)u | ((uint32_t)v << 8);
    }
    // Colour tables often sit where the primitive draws.
    uint32_t clut() {
        int x = r.below(64), y = r.oneIn(2) ? ((cy - kitGpu.offY) & 0x1ff) : r.below(512);
        return (uint32_t)(x | (y << 6));
    }
    uint32_t page() { return (uint32_t)(r.below(16) | r.below(2) << 4 | r.below(4) << 5 | r.below(4) << 7); }

    void modes() {
        if (r.oneIn(3))
            w.push_back(0xE1000000u | page() | (uint32_t)r.below(2) << 9 | (uint32_t)r.below(2) << 10);
        if (r.oneIn(4)) w.push_back(r.oneIn(2) ? 0xE2000000u : 0xE2000000u | (r.next() & 0xfffff));
        if (r.oneIn(8)) {
            int x1 = r.below(1024), y1 = r.below(512);
            int x2 = r.oneIn(10) ? x1 - 1 : x1 + r.below(1024 - x1), y2 = y1 + r.below(512 - y1);
            if (r.oneIn(3)) x1 = 0, y1 = 0, x2 = 1023, y2 = 511;
            w.push_back(0xE3000000u | (uint32_t)(x1 & 0x3ff) | (uint32_t)y1 << 10);
            w.push_back(0xE4000000u | (uint32_t)(x2 & 0x3ff) | (uint32_t)y2 << 10);
        }
        if (r.oneIn(8)) w.push_back(0xE5000000u | (r.next() & 0x3fffff));
        if (r.oneIn(4)) w.push_back(0xE6000000u | (uint32_t)r.below(4));
    }

    void polygon() {
        uint32_t cmd = 0x20 | (uint32_t)r.below(32);
        bool quad = cmd & 0x08, tex = cmd & 0x04, shade = cmd & 0x10;
        int n = quad ? 4 : 3;
        int u0 = r.below(256), v0 = r.below(256), reach = r.oneIn(4) ? 255 : spread * 2;
        // Sprites drawn as quads: an axis-aligned parallelogram with
        // matching texture coordinates.
        bool box = quad && r.oneIn(2);
        int bx = around(cx), by = around(cy), bw = r.below(spread + 1), bh = r.below(spread + 1);
        for (int i = 0; i < n; i++) {
            uint32_t c = colour();
            w.push_back(i == 0 ? (cmd << 24) | c : c);
            if (i > 0 && !shade) w.pop_back();
            int ox = (i & 1) * bw, oy = (i >> 1) * bh;
            w.push_back(box ? xy(bx + ox, by + oy) : vertex());
            if (tex) {
                uint32_t t = box ? (uint32_t)((u0 + ox) & 0xff) | (uint32_t)((v0 + oy) & 0xff) << 8
                                 : uv(u0, v0, reach);
                if (i == 0) t |= clut() << 16;
                if (i == 1) t |= page() << 16;
                w.push_back(t);
            }
        }
    }

    void line() {
        uint32_t cmd = 0x40 | (uint32_t)r.below(32);
        bool shade = cmd & 0x10, poly = cmd & 0x08;
        int n = poly ? 2 + r.below(4) : 2;
        for (int i = 0; i < n; i++) {
            if (i == 0 || shade) w.push_back((i == 0 ? cmd << 24 : 0) | colour());
            w.push_back(vertex());
        }
        if (poly) w.push_back(0x55555555u);
    }

    void rect() {
        uint32_t cmd = 0x60 | (uint32_t)r.below(32);
        bool tex = cmd & 0x04;
        int size = (int)(cmd >> 3) & 3;
        w.push_back((cmd << 24) | colour());
        w.push_back(vertex());
        if (tex) {
            const int v0 = r.below(256), u0 = r.below(256);
            const uint32_t t = uv(u0, v0, 0);
            w.push_back(t | clut() << 16);
        }
        if (size == 0) w.push_back((uint32_t)r.below(2 * spread + 2) | (uint32_t)r.below(2 * spread + 2) << 16);
    }

    void primitive() {
        static const int kSpreads[] = {3, 8, 20, 60, 200};
        spread = kSpreads[r.oneIn(40) ? 4 : r.below(4)];
        cx = r.below(1100) - 40 - kitGpu.offX;
        cy = r.below(560) - 20 - kitGpu.offY;
        modes();
        int kind = r.below(16);
        if (kind < 9) polygon();
        else if (kind < 14) rect();
        else line();
    }
};

// Sprites and upright quads drawn into their own texture page and colour
// table, on the rows they read, with pages at the right edge of video
// memory: the cases where copying a row at a time could differ from
// drawing pixel by pixel.
void selfOverlap(Scene& s) {
    Rng& r = s.r;
    int depth = r.below(3), pageX = 704 + 64 * r.below(5), pageY = 256 * r.below(2);
    uint32_t page = (uint32_t)(pageX / 64) | (uint32_t)(pageY / 256) << 4 | (uint32_t)depth << 7;
    s.w.push_back(0xE1000000u | page);
    int y = pageY + r.below(256), u0 = r.below(256);
    int v0 = (y - pageY + r.below(5) - 2) & 0xff;
    int x = pageX + (u0 >> (2 - depth)) + r.below(17) - 8;
    int w = 1 + r.below(64), h = 1 + r.below(8);
    uint32_t clut = r.oneIn(3) ? (uint32_t)((x / 16 + r.below(3) - 1) & 0x3f) | (uint32_t)(y & 0x1ff) << 6
                               : (uint32_t)r.below(0x8000);
    uint32_t uv = (uint32_t)u0 | (uint32_t)v0 << 8;
    if (r.oneIn(2)) {
        s.w.push_back(0x65000000u | (r.oneIn(2) ? 0x808080 : r.next() & 0xffffff));
        s.w.push_back(xy(x, y));
        s.w.push_back(uv | clut << 16);
        s.w.push_back((uint32_t)w | (uint32_t)h << 16);
    } else {
        s.w.push_back(0x2D000000u);
        for (int i = 0; i < 4; i++) {
            int ox = (i & 1) * w, oy = (i >> 1) * h;
            s.w.push_back(xy(x + ox, y + oy));
            uint32_t t = (uint32_t)((u0 + ox) & 0xff) | (uint32_t)((v0 + oy) & 0xff) << 8;
            s.w.push_back(t | (i == 0 ? clut << 16 : i == 1 ? page << 16 : 0));
        }
    }
}

// Each build of the rasteriser, from the baseline to the processor's
// widest, must draw the very same pictures.
const char* const kLevelNames[] = {"Baseline", "Avx2", "Avx512"};

class GpuRasterGolden : public testing::TestWithParam<RasterLevel> {
protected:
    void SetUp() override {
        if (gpuRasterLevel(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor lacks the " << kLevelNames[(int)GetParam()] << " build's instructions";
    }
    void TearDown() override { gpuRasterLevel(RasterLevel::Avx512); }
};

INSTANTIATE_TEST_SUITE_P(Builds, GpuRasterGolden,
                         testing::Values(RasterLevel::Baseline, RasterLevel::Avx2, RasterLevel::Avx512),
                         [](const testing::TestParamInfo<RasterLevel>& i) { return kLevelNames[(int)i.param]; });

TEST_P(GpuRasterGolden, DrawingOverItsOwnTexelsKeepsItsPicture) {
    Scene s{{2463534242u}, {}};
    randomVram(s.r);
    std::vector<uint32_t> modes = {0xE2000000u, 0xE3000000u, 0xE4000000u | 1023 | 511 << 10, 0xE5000000u,
                                   0xE6000000u};
    gpuRunWords(modes.data(), (int)modes.size());
    for (int i = 0; i < 3000; i++) {
        s.w.clear();
        selfOverlap(s);
        gpuRunWords(s.w.data(), (int)s.w.size());
    }
    uint64_t h = fnv1a(kitGpu.vram, VRAM_W * VRAM_H);
    EXPECT_EQ(h, 0xc2ae9821aac46ffaull) << std::hex << "hash 0x" << h;
}

TEST_P(GpuRasterGolden, RandomScenesKeepTheirPictures) {
    // One hash a round, so a change shows which round it reached first.
    const uint64_t want[] = {
        0x46cc2f461ed05445ull, 0xfe66b77bb32746a4ull, 0x1cc938cb494e51cull,
        0xa492590702545a69ull, 0xfcce138117995562ull, 0xba5f95ab3b3e9fa1ull,
        0x1dbdc03231e83008ull, 0xb7b739d3f55f0d3cull, 0xcd1729498e69d5eeull,
        0xe34872fd16bea860ull, 0xd136407fa925c4c9ull, 0x5cb9825910c3532dull,
    };
    for (int round = 0; round < 12; round++) {
        Scene s{{0x9e3779b9u * (uint32_t)(round + 1)}, {}};
        randomVram(s.r);
        gpuRunWords(std::vector<uint32_t>{0xE1000000u, 0xE2000000u, 0xE3000000u, 0xE4000000u | 1023 | 511 << 10,
                                          0xE5000000u, 0xE6000000u}
                        .data(),
                    6);
        for (int i = 0; i < 800; i++) {
            s.w.clear();
            s.primitive();
            gpuRunWords(s.w.data(), (int)s.w.size());
        }
        uint64_t h = fnv1a(kitGpu.vram, VRAM_W * VRAM_H);
        EXPECT_EQ(h, want[round]) << "round " << round << std::hex << " hash 0x" << h;
    }
}

// Flat triangles of colour 128 whose texels run one a pixel along their rows
// (the rows' own texel runs) against the same triangles shaded with 128 at
// every corner (texel by texel through modulation): pages at both heights and
// at the right edge, colour tables on the triangles' rows, runs that wrap
// within the page, rows down to the bottom of video memory, texture windows.
TEST_P(GpuRasterGolden, RawTriangleRowsMatchNeutralShading) {
    Rng r{0x2545f491u};
    std::vector<uint16_t> start(VRAM_W * VRAM_H), raw(VRAM_W * VRAM_H);
    randomVram(r);
    std::copy(kitGpu.vram, kitGpu.vram + VRAM_W * VRAM_H, start.begin());
    int differ = 0;
    for (int i = 0; i < 600 && differ < 5; i++) {
        const int depth = r.below(3), pageX = 64 * r.below(16), pageY = 256 * r.below(2);
        const int x = r.below(1024), y = r.oneIn(4) ? 480 + r.below(32) : r.below(512);
        const int w = 1 + r.below(40), h = 1 + r.below(24), u0 = r.below(256), v0 = r.below(256);
        // Texel columns moving along the rows and texel rows down them at
        // other rates than one a row.
        const int uDown = r.below(3) - 1, vDown = r.below(3);
        const uint32_t clut = r.oneIn(2) ? (uint32_t)((x / 16 + r.below(3) - 1) & 0x3f) | (uint32_t)(y & 0x1ff) << 6
                                         : (uint32_t)r.below(0x8000);
        const uint32_t page = (uint32_t)(pageX / 64) | (uint32_t)(pageY / 256) << 4 | (uint32_t)depth << 7;
        const uint32_t window = r.oneIn(4) ? (r.next() & 0xffc1f) : 0;  // rows only: columns stay one a pixel
        const int cx[3] = {x, x + w, x + (r.oneIn(2) ? 0 : w / 2)}, cy[3] = {y, y + (r.oneIn(2) ? 0 : h / 3), y + h};
        auto uv = [&](int k) {
            const int dx = cx[k] - x, dy = cy[k] - y;
            return (uint32_t)((u0 + dx + uDown * dy) & 0xff) | (uint32_t)((v0 + vDown * dy) & 0xff) << 8;
        };
        auto draw = [&](bool shaded) {
            std::copy(start.begin(), start.end(), kitGpu.vram);
            std::vector<uint32_t> w = {0xE1000000u | page, 0xE2000000u | window, 0xE3000000u,
                                       0xE4000000u | 1023 | 511 << 10, 0xE5000000u, 0xE6000000u};
            w.push_back((shaded ? 0x34000000u : 0x24000000u) | 0x808080);
            for (int k = 0; k < 3; k++) {
                if (shaded && k > 0) w.push_back(0x808080);
                w.push_back(xy(cx[k], cy[k]));
                w.push_back(uv(k) | (k == 0 ? clut << 16 : k == 1 ? page << 16 : 0));
            }
            gpuRunWords(w.data(), (int)w.size());
        };
        draw(false);
        std::copy(kitGpu.vram, kitGpu.vram + VRAM_W * VRAM_H, raw.begin());
        draw(true);
        if (!std::equal(raw.begin(), raw.end(), kitGpu.vram)) {
            differ++;
            ADD_FAILURE() << "triangle " << i << " depth " << depth << " at " << x << "," << y;
        }
    }
}

}  // namespace
