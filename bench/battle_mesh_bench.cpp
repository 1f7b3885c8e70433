// Throughput of the battle's mesh pass (matrices, on-screen test, projection,
// lighting, culling, sorting and packets) per vertex, beside BM_Rtpt of
// kit_gte_bench as the bare projection's cost, and one frame's worth of
// battle models: two fighters, a stage and three effect models made by
// FIGHTSTG_createModel over served files, each stepping its motion, posing
// its bones and drawing their meshes into the fighters' layer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "battle/battle_mode/battle.h"
#include "battle/battle_mode/model.h"
#include "engine/gfx.h"
#include "engine/heap.h"
#include "libgte.h"
#include "pc/gfx_host.h"
#include "fixtures/served_files.h"
#include "pc/libgs.h"
#include "shared/le_bytes.h"

namespace {

enum { GRID = 16, LAYER = FIGHTER_LAYER };

// An archive: a u32 offset table ended by 0, then the members.
std::vector<uint8_t> archive(const std::vector<std::vector<uint8_t>>& members) {
    std::vector<uint8_t> a;
    uint32_t at = 4 * (uint32_t)(members.size() + 1);
    for (const auto& m : members) {
        leAdd32(&a, (int32_t)at);
        at += (uint32_t)m.size();
    }
    leAdd32(&a, 0);
    for (const auto& m : members) a.insert(a.end(), m.begin(), m.end());
    return a;
}

// A lit, textured, Gouraud grid of grid x grid vertices (at most 16 x 16)
// `step` apart, facing the camera.
std::vector<uint8_t> gridMesh(int grid = GRID, int step = 120) {
    std::vector<uint8_t> verts, normals, cmds, bounds;
    leAdd16(&verts, grid * grid), leAdd16(&verts, 0), leAdd16(&verts, 0);
    leAdd16(&normals, grid * grid), leAdd16(&normals, 0), leAdd16(&normals, 0);
    for (int y = 0; y < grid; y++)
        for (int x = 0; x < grid; x++) {
            leAdd16(&verts, (x - grid / 2) * step), leAdd16(&verts, (y - grid / 2) * step),
                leAdd16(&verts, (x * y) % 7 * 20);
            leAdd16(&normals, 0), leAdd16(&normals, 0), leAdd16(&normals, -4096);
        }
    cmds = {0x01, 0, 0, 0, 0, 0, 0, 0x81, 0x91, 0xC1, 0xD1};
    for (int y = 0; y + 1 < grid; y++)
        for (int x = 0; x + 1 < grid; x++) {
            const uint8_t v0 = (uint8_t)(y * grid + x), v1 = (uint8_t)(v0 + 1), v2 = (uint8_t)(v0 + grid), v3 = (uint8_t)(v2 + 1);
            cmds.insert(cmds.end(), {0, v0, v1, v2, v3, v0, v1, v2, v3, 0, 0, 15, 0, 0, 15, 15, 15});
        }
    cmds.push_back(0xFF);
    for (int k = 0; k < 9; k++) leAdd16(&bounds, 0), leAdd16(&bounds, 0), leAdd16(&bounds, 0);
    return archive({verts, normals, cmds, {}, {}, bounds});
}

void put16s(std::vector<uint8_t>& out, std::initializer_list<int> vs) {
    for (int v : vs) leAdd16(&out, v);
}

// A model file: entry 1 the header, then a mesh and a key archive a bone.
// Bone k hangs from bone k / 2; each turns a little over its 40-frame keys
// and stands `spread` from its parent.
std::vector<uint8_t> modelFile(int bones, int grid, int step, int spread) {
    std::vector<uint8_t> header;
    leAdd32(&header, 0);  // no texture archive
    leAdd32(&header, bones);
    std::vector<std::vector<uint8_t>> entries = {{0, 0, 0, 0}, {}};
    for (int k = 1; k <= bones; k++) {
        leAdd32(&header, k / 2), leAdd32(&header, (int32_t)entries.size()),
            leAdd32(&header, (int32_t)entries.size() + 1);
        entries.push_back(gridMesh(grid, step));
        std::vector<uint8_t> pos, rot, scale;
        const int dx = k == 1 ? 0 : (k % 2 ? spread : -spread), dy = k == 1 ? 0 : spread / 2;
        put16s(pos, {dx, dy, 0, 0, dx, dy, 0, 40});
        put16s(rot, {0, 0, 0, 0, 64 * (k % 3), 128, 32 * (k % 5), 40});
        put16s(scale, {4096, 4096, 4096, 0, 4096, 4096, 4096, 40});
        entries.push_back(archive({pos, rot, scale}));
    }
    entries[1] = header;
    return archive(entries);
}

// Motion 1 plays frames 0..39 and loops; motion 2 is the same.
std::vector<uint8_t> motionFile() {
    std::vector<uint8_t> idle;
    put16s(idle, {0, 40, 0, 1, 0, 0, -32768, 0, 0x7FFF, 0, 0, 0});
    return archive({{0, 0, 0, 0}, {0, 0, 0, 0}, archive({idle, idle})});
}

// The fighters' layer over a cleared screen, and the camera and light.
Layer* setUpScene() {
    GFX.funcs.reset();
    GFX.funcs.allocPrimBuffers(0);
    const RECT screen = {0, 0, 320, 240};
    Layer* layer = GFX.funcs.createLayer(&screen, 12, LAYER);
    layer->setOffset(layer, 160, 120);
    const GsRVIEW2 view = {0, -500, -4000, 0, 0, 0, 0, nullptr};
    GsSetRefView2(&view);
    GsSetProjection(300);
    const GsF_LIGHT light = {0, 0, 4096, 255, 255, 255};
    GsSetFlatLight(0, &light);
    SetBackColor(64, 64, 64);
    return layer;
}

// A hash of the layer's ordering table as drawing walks it: every entry's
// and packet's length and words in order (not the links, which are
// addresses), so a faster pass can show it writes the same packets.
std::string otHash(const Layer* layer) {
    uint32_t h = 2166136261u;
    auto mix = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    };
    const P_TAG* tag = &layer->ot[GFX.buffer][layer->otLen - 1];
    while ((uintptr_t)tag != TERMPRIM_ADDR) {
        const uint32_t len = tag->len;
        mix((const uint8_t*)&len, sizeof len);
        mix((const uint8_t*)(tag + 1), (size_t)len * 4);
        tag = (const P_TAG*)tag->addr;
    }
    char text[24];
    snprintf(text, sizeof text, "ot %08x", h);
    return text;
}

struct Scene {
    std::vector<uint8_t> bytes = gridMesh();
    Layer* layer = nullptr;
    Mesh* mesh = nullptr;
    Scene() {
        layer = setUpScene();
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

// The argument is the passes a frame: with 1 the frame's end (clearing the
// 4,096-entry table) weighs on every pass; a battle frame draws 34 meshes
// (BM_BattleFrameModels) for one frame end.
void BM_MeshPass(benchmark::State& state) {
    Scene s;
    s.pass();
    state.SetLabel(otHash(s.layer));
    s.endFrame();
    const int64_t passes = state.range(0);
    for (auto _ : state) {
        for (int64_t k = 0; k < passes; k++) s.pass();
        s.endFrame();
    }
    state.SetItemsProcessed(state.iterations() * passes * GRID * GRID);
}
BENCHMARK(BM_MeshPass)->Arg(1)->Arg(34);

// Six models' meshes of 256 vertices each: the budget is 1 ms a frame.
void BM_BattleFrameMeshes(benchmark::State& state) {
    Scene s;
    auto frame = [&s] {
        for (int m = 0; m < 6; m++) {
            s.mesh->matrix.t[0] = (m - 3) * 600;
            s.pass();
        }
    };
    frame();
    state.SetLabel(otHash(s.layer));
    s.endFrame();
    for (auto _ : state) {
        frame();
        s.endFrame();
    }
}
BENCHMARK(BM_BattleFrameMeshes)->Unit(benchmark::kMicrosecond);

enum { FIGHTER_FILE = 1000, STAGE_MODEL_FILE = 1001, EFFECT_FILE = 1002, MOTIONS_FILE = 1003 };

// The models of a battle frame: a fighter is 12 bones of 8 x 8 vertices,
// the stage 4 bones of 16 x 16, an effect 2 bones of 8 x 8 (2,944
// vertices, 2,370 quads in all).
struct BattleModels {
    qzktest::ServedFiles served;
    Layer* layer = nullptr;
    ModelControl controls[6] = {};
    Model* models[6] = {};
    int vertices = 0;
    BattleModels() {
        layer = setUpScene();
        layer->allocCallbacks(layer, 64);
        served.set(FIGHTER_FILE, modelFile(12, 8, 60, 300));
        served.set(STAGE_MODEL_FILE, modelFile(4, 16, 250, 1500));
        served.set(EFFECT_FILE, modelFile(2, 8, 40, 200));
        served.set(MOTIONS_FILE, motionFile());
        FIGHTSTG_battle.frames = 1;
        const struct {
            int32_t file;
            int16_t x, y, z;
            int vertices;
        } placed[6] = {{FIGHTER_FILE, -1500, 0, 0, 12 * 64}, {FIGHTER_FILE, 1500, 0, 0, 12 * 64},
                       {STAGE_MODEL_FILE, 0, 800, 1500, 4 * 256}, {EFFECT_FILE, -800, -400, -500, 2 * 64},
                       {EFFECT_FILE, 0, -600, -500, 2 * 64},      {EFFECT_FILE, 800, -400, -500, 2 * 64}};
        for (int i = 0; i < 6; i++) {
            controls[i].layers[0] = ModelLayer{1, LAYER, 0};
            controls[i].pos = ShortVec3{placed[i].x, placed[i].y, placed[i].z};
            models[i] = FIGHTSTG_createModel(placed[i].file << 16 | 1, MOTIONS_FILE << 16 | 2, Vec2{640, 0},
                                             &controls[i], 1);
            if (models[i]) TASK_REGISTRY.funcs.run(&models[i]->task);  // loads its meshes
            vertices += placed[i].vertices;
        }
        layer->runCallbacks(layer);
        endFrame();
    }
    ~BattleModels() {
        for (Model* m : models)
            if (m) TASK_REGISTRY.funcs.kill(&m->task);
        TASK_REGISTRY.funcs.clear();
        GFX.funcs.reset();
        GFX.funcs.freePrimBuffers();
        HEAP.freeByTag(HEAP_TAG_MODE);
        FIGHTSTG_battle.frames = 0;
    }
    bool ready() const {
        for (Model* m : models)
            if (!m || m->task.state != TASK_RUNNING) return false;
        return true;
    }
    void frame() {
        for (Model* m : models) TASK_REGISTRY.funcs.run(&m->task);
        layer->runCallbacks(layer);
    }
    void endFrame() {
        hostPrimFrameEnd();
        layer->clearOt(layer);
    }
};

// One battle frame's model work: the budget is 1 ms.
void BM_BattleFrameModels(benchmark::State& state) {
    BattleModels s;
    if (!s.ready()) {
        state.SkipWithError("the models did not load");
        return;
    }
    // The first frame after loading, which every run draws alike.
    s.frame();
    state.SetLabel(otHash(s.layer));
    s.endFrame();
    int64_t bytes = 0;
    for (auto _ : state) {
        const uint8_t* start = (const uint8_t*)hostGetPrim();
        s.frame();
        bytes += (const uint8_t*)hostGetPrim() - start;
        s.endFrame();
    }
    state.SetItemsProcessed(state.iterations() * s.vertices);
    // Packet bytes a frame, to show the models are on screen.
    state.counters["packet_bytes"] = state.iterations() ? double(bytes) / double(state.iterations()) : 0;
}
BENCHMARK(BM_BattleFrameModels)->Unit(benchmark::kMicrosecond);

}  // namespace
