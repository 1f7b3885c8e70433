// Baking a content mod's model: a source of 500 UV islands over 20 bones and
// 60 animations (written by the tests' python3 source maker). Bake is a whole
// bake with an empty cache; hit is the same source answered by the cache (the
// key's pass over the source, the read and the archive's structure check).
// Target: a hit costs under 1/20 of a bake.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/model_bake.h"
#include "pc/shim/codec_tools.h"

namespace {

// The source, written once into a scratch folder removed when the program ends.
const std::string& source() {
    static const codec_test::TempDir scratch;
    static std::string dir;
    if (dir.empty()) {
        if (scratch.path.empty()) abort();
        std::string cmd = "/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/make_sources.py " + scratch.path +
                          " bench";
        if (system(cmd.c_str()) != 0) abort();
        dir = scratch.path + "/bench";
    }
    return dir;
}

struct Store {
    std::vector<uint8_t> blob;
    static int get(void* ud, uint64_t, uint8_t** out, size_t* len) {
        Store* s = static_cast<Store*>(ud);
        if (s->blob.empty()) return 0;
        *out = static_cast<uint8_t*>(malloc(s->blob.size()));
        memcpy(*out, s->blob.data(), s->blob.size());
        *len = s->blob.size();
        return 1;
    }
    static void put(void* ud, uint64_t, const uint8_t* blob, size_t len) {
        static_cast<Store*>(ud)->blob.assign(blob, blob + len);
    }
};

void bakeOnce(benchmark::State& state, Store* store) {
    ModelCacheHooks hooks{Store::get, Store::put, store};
    ModelBaked m{};
    char err[320];
    if (modelBake(source().c_str(), "model.json", nullptr, nullptr, &hooks, &m, err, sizeof err) != 0) {
        state.SkipWithError(err);
        return;
    }
    state.counters["bytes"] = double(m.len);
    state.counters["islands"] = m.islands;
    modelBakedFree(&m);
}

void BM_ModelBake(benchmark::State& state) {
    for (auto _ : state) {
        Store empty;
        bakeOnce(state, &empty);
    }
}
BENCHMARK(BM_ModelBake)->Unit(benchmark::kMillisecond);

void BM_ModelCacheHit(benchmark::State& state) {
    Store store;
    bakeOnce(state, &store);
    for (auto _ : state) bakeOnce(state, &store);
}
BENCHMARK(BM_ModelCacheHit)->Unit(benchmark::kMillisecond);

}  // namespace
