// The creature kind's content install over 20 content mods: half without a
// vaskrel folder, nine with a few changes of originals, one with 300 d<nnn>
// folders. Target: under 50 ms for the whole load (each mod's folder is
// listed once rather than probed for every number 0..999).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/content.h"
#include "pc/mods.h"
#include "pc/plog.h"
#include "pc/vaskrel_ext.h"
#include "quiet_stderr.h"

namespace {

struct Mods {
    std::string root;
    Mods() {
        root = "/tmp/qzk-vaskrel-bench-" + std::to_string(getpid());
        std::filesystem::remove_all(root);
        for (int m = 0; m < 20; m++) {
            const std::string dir = root + "/m" + std::to_string(m);
            std::filesystem::create_directories(dir);
            std::ofstream(dir + "/mod.json") << "{\"format\": \"mod-v1\", \"kind\": \"content\"}";
            if (m % 2) continue;
            const int folders = m == 0 ? 300 : 5;
            for (int k = 0; k < folders; k++) {
                char key[16];
                snprintf(key, sizeof key, "d%03d", 3 + k);
                const std::string at = dir + "/vaskrel/" + key;
                std::filesystem::create_directories(at);
                std::ofstream(at + "/vaskrel.json") << "{\"format\": \"vaskrel-vaskrel-v1\", \"partner\": {\"hp\": 9}}";
            }
        }
        plogSetSettings(0, "");
        modsInit(root.c_str(), nullptr);
    }
    ~Mods() {
        vaskrelExtReset();
        modsInit(nullptr, nullptr);
        std::filesystem::remove_all(root);
    }
};

void BM_VaskrelContentInstall(benchmark::State& state) {
    static Mods mods;
    // Every refusal line of the changes (no creature rows are installed here)
    // goes to standard error: keep it out of the figures.
    QuietStderr quiet;
    for (auto _ : state) benchmark::DoNotOptimize(vaskrelExtLoad());
}
BENCHMARK(BM_VaskrelContentInstall)->Unit(benchmark::kMillisecond);

}  // namespace
