// The start-up search for the game's own tables over 600 MB of disc files:
// the synthetic file table's layout (2382 files up to sector 258813) with
// every file that a table may lie in filled with noise, and noise files of
// 16 MB beside them until 600 MB are there to be read; the file table and
// random permutation lie in the boot file. Cold is every start-up search with
// an empty cache folder; cached is the same start with the places cached.
// Targets: under 10 s cold on one core, under 50 ms cached (run under
// `taskset -c N` for one core).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"
#include "pc/cd_host.h"
#include "pc/pfs.h"
#include "pc/start_tables.h"

namespace {

// Files larger than this are movies and archives the finder does not read.
const uint32_t kFilled = 16u * 1024 * 1024;
const uint64_t kScanned = 600ull * 1000 * 1000;

struct Image {
    std::string dir;
    DiscImage img;
    std::string err;
    uint64_t filled = 0;
    Image() {
        dir = discTempDir("table_find_bench");
        const SynthTables t = synthTables(5);
        DiscSpec spec = synthTableDisc(t, synthExe(t, 400000, 100, 20000, 30001));
        uint32_t seed = 1;
        for (DiscEntry& e : spec.files)
            if (e.data.empty() && e.zeroSize && e.zeroSize <= kFilled) {
                e.data = discPattern(e.zeroSize, seed++);
                filled += e.zeroSize;
                e.zeroSize = 0;
                e.sparse = false;
            }
        for (int n = 0; filled < kScanned; n++) {
            const uint32_t size = (uint32_t)std::min<uint64_t>(kFilled, kScanned - filled);
            spec.files.push_back(discFile("FILL/N" + std::to_string(n) + ".BIN", discPattern(size, seed++)));
            filled += size;
        }
        if (!discBuild(spec, dir + "/disc", &img, &err)) img.bin.clear();
    }
    ~Image() { discRemoveTree(dir); }
};

Image& image() {
    static Image im;
    return im;
}

// Every start-up search, in the order the program runs them.
void startSearches(const char* cache) { pcStartTablesInit(cache); }

bool openDisc(benchmark::State& state) {
    Image& im = image();
    if (im.img.bin.empty()) {
        state.SkipWithError(im.err.c_str());
        return false;
    }
    if (pcCdReaderOpen(im.img.bin.c_str()) != 0 || pfsDiscOpen(pcCdDisc()) != 0) {
        state.SkipWithError("the image does not open");
        return false;
    }
    return true;
}

void closeDisc() {
    pfsShutdown();
    pcCdReaderClose();
}

void BM_StartSearchCold(benchmark::State& state) {
    image();  // built before the clock runs
    int round = 0;
    for (auto _ : state) {
        if (!openDisc(state)) return;
        const std::string cache = image().dir + "/cold" + std::to_string(round++);
        startSearches(cache.c_str());
        closeDisc();
    }
    state.counters["image_MB"] = (double)image().img.sectors * 2352 / 1e6;
    state.counters["scanned_MB"] = (double)image().filled / 1e6;
}
BENCHMARK(BM_StartSearchCold)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StartSearchCached(benchmark::State& state) {
    const std::string cache = image().dir + "/warm";
    if (!openDisc(state)) return;
    startSearches(cache.c_str());
    closeDisc();
    for (auto _ : state) {
        if (!openDisc(state)) return;
        startSearches(cache.c_str());
        closeDisc();
    }
}
BENCHMARK(BM_StartSearchCached)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
