// Throughput of the geometry coprocessor's projection, three vertices a command and one.
#include "inline_gte.h"
#include "libgte.h"

#include <benchmark/benchmark.h>

namespace {

// A turned camera 3000 in front of the points.
void setUpProjection()
{
    InitGeom();
    SetGeomOffset(160, 120);
    SetGeomScreen(512);
    SVECTOR angles = {300, 700, 1100, 0};
    MATRIX m;
    RotMatrix(&angles, &m);
    m.t[0] = 10;
    m.t[1] = -20;
    m.t[2] = 3000;
    SetRotMatrix(&m);
    SetTransMatrix(&m);
}

void BM_Rtpt(benchmark::State& state)
{
    setUpProjection();
    SVECTOR v[3] = {{100, 200, 300, 0}, {-400, 50, 120, 0}, {250, -300, -80, 0}};
    int32_t sxy[3];
    for (auto _ : state) {
        gte_ldv3(&v[0], &v[1], &v[2]);
        gte_rtpt();
        gte_stsxy3(&sxy[0], &sxy[1], &sxy[2]);
        benchmark::DoNotOptimize(sxy);
        v[0].vx = short(v[0].vx + 1);
    }
    // Counted per vertex, so that it reads beside the mesh pass's vertices.
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_Rtpt);

// One vertex a command: the bare projection's cost per vertex that the
// battle's mesh pass compares itself with.
void BM_Rtps(benchmark::State& state)
{
    setUpProjection();
    SVECTOR v = {100, 200, 300, 0};
    int32_t sxy;
    for (auto _ : state) {
        gte_ldv0(&v);
        gte_rtps();
        gte_stsxy(&sxy);
        benchmark::DoNotOptimize(sxy);
        v.vx = short(v.vx + 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rtps);

} // namespace
