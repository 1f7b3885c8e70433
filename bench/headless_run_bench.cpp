// How fast a headless run goes: the program over a disc of noise for 1200
// frames (20 s of real time at 60 Hz) under a headless video driver, where
// the kit keeps virtual time. "x_real_time" is 20 s over the median run's
// wall time (the first run of a disc also builds its caches); the target is
// 20 or more.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/disc_builder.h"
#include "fixtures/disc_tables.h"

namespace {

void BM_HeadlessRun1200Frames(benchmark::State& state) {
    std::string dir = discTempDir("headless_bench");
    SynthTables t = synthTables(5);
    DiscImage img;
    std::string err;
    if (!discBuild(synthTableDisc(t, synthExe(t, 40000, 100, 20000, 30001)), dir + "/disc", &img, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const std::string cmd = "QZK_USER_DIR=" + dir + "/user SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                            "ALSOFT_DRIVERS=null " QZK_EXE " " + img.cue + " 1200 >/dev/null 2>&1";
    std::vector<double> seconds;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (system(cmd.c_str()) != 0) state.SkipWithError("the run failed");
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty()) state.counters["x_real_time"] = 20.0 / seconds[seconds.size() / 2];
    discRemoveTree(dir);
}

}  // namespace

BENCHMARK(BM_HeadlessRun1200Frames)->Unit(benchmark::kMillisecond)->Iterations(3);
