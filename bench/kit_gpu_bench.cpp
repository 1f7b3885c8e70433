// Rasterising one frame of mixed textured primitives at 320x240.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gpu_internal.h"
#include "libgpu.h"

namespace {

struct Frame {
    std::vector<POLY_FT4> ft4;
    std::vector<POLY_GT3> gt3;
    std::vector<SPRT> sprt;
    std::vector<POLY_FT3> ft3;
    std::vector<DR_TPAGE> pages;
    std::vector<OT_TAG> ot;
};

uint32_t rng = 12345;
int rnd(int n) {
    rng = rng * 1103515245u + 12345u;
    return (int)((rng >> 16) % (uint32_t)n);
}

void setUp() {
    ResetGraph(0);
    std::vector<u_short> tex(256 * 256);
    for (size_t i = 0; i < tex.size(); i++) tex[i] = (u_short)(i * 2654435761u >> 9) | 1;
    RECT r = {512, 0, 256, 256};
    LoadImage(&r, tex.data());
    RECT c = {0, 480, 256, 1};
    LoadImage(&c, tex.data());
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 240);
    env.dtd = 1;
    PutDrawEnv(&env);
}

// n primitives in four kinds, 4 to `size` pixels across, over the whole
// screen, in three texel depths, one in eight semi-transparent.
void build(Frame& f, int n, int size) {
    rng = 12345;
    int per = n / 4;
    f.ft4.resize((size_t)per);
    f.gt3.resize((size_t)per);
    f.sprt.resize((size_t)per);
    f.ft3.resize((size_t)(n - 3 * per));
    f.pages.resize((size_t)per);
    f.ot.resize(256);
    ClearOTagR(f.ot.data(), 256);
    // Macro arguments are evaluated more than once: draw the numbers first.
    auto link = [&](void* p) {
        size_t depth = (size_t)rnd(256);
        addPrim(&f.ot[depth], p);
    };
    auto page = [&]() { return GetTPage(rnd(3), rnd(4), 512, 0); };
    for (auto& p : f.ft4) {
        int x = rnd(320), y = rnd(240), s = 4 + rnd(size - 3);
        setPolyFT4(&p);
        setXYWH(&p, x, y, s, s);
        int u = rnd(200), v = rnd(200);
        setUVWH(&p, u, v, s, s);
        setRGB0(&p, 128, 128, 128);
        p.clut = GetClut(0, 480);
        p.tpage = page();
        bool semi = rnd(8) == 0;
        setSemiTrans(&p, semi);
        link(&p);
    }
    for (auto& p : f.gt3) {
        int x = rnd(320), y = rnd(240), s = 4 + rnd(size - 3);
        setPolyGT3(&p);
        int dy = rnd(s), dx = rnd(s);
        setXY3(&p, x, y, x + s, y + dy, x + dx, y + s);
        setUV3(&p, 0, 0, s, 0, 0, s);
        setRGB0(&p, 200, 100, 50);
        setRGB1(&p, 50, 200, 100);
        setRGB2(&p, 100, 50, 200);
        p.clut = GetClut(0, 480);
        p.tpage = page();
        bool semi = rnd(8) == 0;
        setSemiTrans(&p, semi);
        link(&p);
    }
    // Sprites carry no page: each is preceded by a page packet of its own.
    for (size_t i = 0; i < f.sprt.size(); i++) {
        SPRT& p = f.sprt[i];
        setSprt(&p);
        int x = rnd(320), y = rnd(240), w = 4 + rnd(size - 3), h = 4 + rnd(size - 3), u = rnd(200), v = rnd(200);
        setXY0(&p, x, y);
        setWH(&p, w, h);
        setUV0(&p, u, v);
        setRGB0(&p, 128, 128, 128);
        p.clut = GetClut(0, 480);
        bool semi = rnd(8) == 0;
        setSemiTrans(&p, semi);
        SetDrawTPage(&f.pages[i], 1, 1, GetTPage(rnd(3), rnd(4), 512, 0));
        size_t depth = (size_t)rnd(256);
        addPrim(&f.ot[depth], &p);
        addPrim(&f.ot[depth], &f.pages[i]);
    }
    for (auto& p : f.ft3) {
        int x = rnd(320), y = rnd(240), s = 4 + rnd(size - 3);
        setPolyFT3(&p);
        setXY3(&p, x, y, x + s, y, x, y + s);
        setUV3(&p, 0, 0, s, 0, 0, s);
        setRGB0(&p, 128, 128, 128);
        p.clut = GetClut(0, 480);
        p.tpage = page();
        link(&p);
    }
}

// FNV-1a 64 of the drawn screen after one frame over the set-up memory
// (cleared first, so the case's own scene alone decides it), in the label: a faster rasteriser must leave it as it was.
std::string screenHash(Frame& f) {
    RECT all = {0, 0, 1024, 512};
    ClearImage(&all, 0, 0, 0);
    setUp();
    DrawOTag(&f.ot[255]);
    std::vector<u_short> px(320 * 240);
    RECT r = {0, 0, 320, 240};
    StoreImage(&r, px.data());
    DrawSync(0);
    uint64_t h = 0xcbf29ce484222325ull;
    for (u_short w : px) h = ((h ^ (w & 0xff)) * 0x100000001b3ull ^ (w >> 8)) * 0x100000001b3ull;
    char text[32];
    snprintf(text, sizeof text, "screen %016llx", (unsigned long long)h);
    return text;
}

void BM_DrawFrame(benchmark::State& state) {
    Frame f;
    build(f, (int)state.range(0), (int)state.range(1));
    state.SetLabel(screenHash(f));
    setUp();
    for (auto _ : state) {
        DrawOTag(&f.ot[255]);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same frames through a narrower build of the rasteriser, which
// processors without the wider instructions run: its speed, and the same
// hashes.
void drawFrameAt(benchmark::State& state, RasterLevel level) {
    gpuRasterLevel(level);
    BM_DrawFrame(state);
    gpuRasterLevel(RasterLevel::Avx512);
}

void BM_DrawFrameAvx2(benchmark::State& state) {
    drawFrameAt(state, RasterLevel::Avx2);
}

void BM_DrawFrameBaseline(benchmark::State& state) {
    drawFrameAt(state, RasterLevel::Baseline);
}

}  // namespace

// Second argument: the largest primitive, in pixels across. 24 averages
// about 150 pixels a primitive (ten screens of overdraw at 5,000); 10 about
// 40, nearer what a game frame of that many primitives covers.
BENCHMARK(BM_DrawFrame)->Args({5000, 24})->Args({20000, 24})->Args({5000, 10})->Args({20000, 10})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameAvx2)->Args({5000, 24})->Args({5000, 10})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawFrameBaseline)->Args({5000, 24})->Args({5000, 10})->Unit(benchmark::kMicrosecond);
