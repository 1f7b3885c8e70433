// Throughput of the battle's mesh pass (matrices, on-screen test, projection,
// lighting, culling, sorting and packets) per vertex, beside BM_Rtpt of
// kit_gte_bench as the bare projection's cost, and one frame's worth of
// battle meshes: two fighters, a stage and three effect models.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "battle/battle_mode/model.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "libgte.h"
#include "pc/gfx_host.h"
#include "pc/libgs.h"

namespace {

enum { GRID = 16, LAYER = 0x1004 };

void put16(std::vector<uint8_t>& out, int v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)((unsigned)v >> 8));
}

// A lit, textured, Gouraud grid of 16 x 16 vertices facing the camera.
std::vector<uint8_t> gridMesh() {
    std::vector<uint8_t> verts, normals, cmds, bounds;
    put16(verts, GRID * GRID), put16(verts, 0), put16(verts, 0);
    put16(normals, GRID * GRID), put16(normals, 0), put16(normals, 0);
    for (int y = 0; y < GRID; y++)
        for (int x = 0; x < GRID; x++) {
            put16(verts, (x - GRID / 2) * 120), put16(verts, (y - GRID / 2) * 120), put16(verts, (x * y) % 7 * 20);
            put16(normals, 0), put16(normals, 0), put16(normals, -4096);
        }
    cmds = {0x01, 0, 0, 0, 0, 0, 0, 0x81, 0x91, 0xC1, 0xD1};
    for (int y = 0; y + 1 < GRID; y++)
        for (int x = 0; x + 1 < GRID; x++) {
            const uint8_t v0 = (uint8_t)(y * GRID + x), v1 = (uint8_t)(v0 + 1), v2 = (uint8_t)(v0 + GRID), v3 = (uint8_t)(v2 + 1);
            cmds.insert(cmds.end(), {0, v0, v1, v2, v3, v0, v1, v2, v3, 0, 0, 15, 0, 0, 15, 15, 15});
        }
    cmds.push_back(0xFF);
    for (int k = 0; k < 9; k++) put16(bounds, 0), put16(bounds, 0), put16(bounds, 0);
    const std::vector<std::vector<uint8_t>> members = {verts, normals, cmds, {}, {}, bounds};
    std::vector<uint8_t> a;
    uint32_t at = 4 * 7;
    for (const auto& m : members) {
        for (int i = 0; i < 4; i++) a.push_back((uint8_t)(at >> (8 * i)));
        at += (uint32_t)m.size();
    }
    a.insert(a.end(), 4, 0);
    for (const auto& m : members) a.insert(a.end(), m.begin(), m.end());
    return a;
}

struct Scene {
    std::vector<uint8_t> bytes = gridMesh();
    Layer* layer = nullptr;
    Mesh* mesh = nullptr;
    Scene() {
        GFX.funcs.reset();
        GFX.funcs.allocPrimBuffers(0);
        const RECT screen = {0, 0, 320, 240};
        layer = GFX.funcs.createLayer(&screen, 12, LAYER);
        layer->setOffset(layer, 160, 120);
        const GsRVIEW2 view = {0, -500, -4000, 0, 0, 0, 0, nullptr};
        GsSetRefView2(&view);
        GsSetProjection(300);
        const GsF_LIGHT light = {0, 0, 4096, 255, 255, 255};
        GsSetFlatLight(0, &light);
        SetBackColor(64, 64, 64);
        mesh = FIGHTSTG_createMesh(ModelBytes{bytes.data(), bytes.size()}, Vec2{640, 0});
        mesh->matrix = IDENTITY_MATRIX;
    }
    ~Scene() {
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
    }
    void pass() {
        FIGHTSTG_drawMesh(mesh, layer, 0);
    }
    void endFrame() {
        hostPrimFrameEnd();
        layer->clearOt(layer);
    }
};

void BM_MeshPass(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        s.pass();
        s.endFrame();
    }
    state.SetItemsProcessed(state.iterations() * GRID * GRID);
}
BENCHMARK(BM_MeshPass);

// Six models' meshes of 256 vertices each: the budget is 1 ms a frame.
void BM_BattleFrameMeshes(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        for (int m = 0; m < 6; m++) {
            s.mesh->matrix.t[0] = (m - 3) * 600;
            s.pass();
        }
        s.endFrame();
    }
}
BENCHMARK(BM_BattleFrameMeshes)->Unit(benchmark::kMicrosecond);

}  // namespace
