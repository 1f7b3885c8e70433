// The field's tile streamer asks for each tile's replacement as it streams:
// 10,000 cached stageModTim lookups over a pack with 3 mods active, one of
// which replaces a tile (target: under 1 ms for the 10,000, with no stat of
// a file between the checks of hot reload).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/stage/tile_packs.h"
#include "pc/images.h"
#include "pc/mods.h"
#include "pc/stage_mod.h"

namespace {

using Bytes = std::vector<uint8_t>;

int packAt(void*, int64_t lba, char* name, size_t cap) {
    if (lba != 100) return 0;
    snprintf(name, cap, "s233pack");
    return 1;
}

int headerAt(void*, int64_t lba, uint8_t* out) {
    const Bytes pack = tile_packs::packOf(8, 3, 2048, std::vector<Bytes>(24));
    memcpy(out, pack.data(), 2048);
    return lba == 100;
}

Bytes timOf(int seed) {
    const Bytes block = tile_packs::simpleTile(16, 8, seed);
    return Bytes(block.begin() + 28, block.begin() + 28 + 8 + 524 + 12 + 16 * 8);
}

void BM_StageModTim10000Cached(benchmark::State& state) {
    char tmpl[] = "/tmp/qzk-stage-mod-bench-XXXXXX";
    // Without a folder of its own the bench stops: its clean-up would empty
    // whatever folder it fell back to.
    if (!mkdtemp(tmpl)) {
        perror("stage_mod_bench: mkdtemp");
        exit(1);
    }
    const std::string root = tmpl;
    for (const char* m : {"a", "b", "c"}) {
        std::filesystem::create_directories(root + "/mods/" + m);
        std::ofstream(root + "/mods/" + m + "/mod.json") << "{\"format\": \"mod-v1\"}\n";
    }
    const std::string tile = root + "/mods/b/stages/s233/tiles/00_01.png";
    std::filesystem::create_directories(std::filesystem::path(tile).parent_path());
    const Bytes tim = timOf(7);
    ImgPic pic;
    uint8_t* png = nullptr;
    size_t len = 0;
    if (imgDecodeTim(tim.data(), tim.size(), nullptr, &pic) == 0 && imgPicToPng(&pic, &png, &len) == 0) {
        FILE* f = fopen(tile.c_str(), "wb");
        if (f) fwrite(png, 1, len, f), fclose(f);
    }
    free(png);
    imgPicFree(&pic);
    modsInit((root + "/mods").c_str(), "a, b, c");
    modsSetHotReload(0);
    static const StageModIo io = {packAt, headerAt, nullptr};
    stageModSetup((root + "/data").c_str(), &io);
    const Bytes disc = timOf(0);
    for (int t = 0; t < 24; t++) stageModTim(100, t, disc.data());  // the first look at each tile
    for (auto _ : state)
        for (int i = 0; i < 10000; i++) benchmark::DoNotOptimize(stageModTim(100, i % 24, disc.data()));
    state.SetItemsProcessed(state.iterations() * 10000);
    stageModSetup(nullptr, nullptr);
    modsInit(nullptr, nullptr);
    modsSetHotReload(-1);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_StageModTim10000Cached)->Unit(benchmark::kMicrosecond);

}  // namespace
