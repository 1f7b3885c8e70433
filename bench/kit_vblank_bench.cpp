// The vertical-blank thread's rate: the calls a second of the installed
// callback in NTSC and PAL, and its ratio to the mode's own blank rate (the
// reference: 60 and 50 a second), which the music's tempo rides on. The
// tests hold the thread only to at most that rate; a machine too loaded to
// keep up shows here.
#include "libetc.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> gCalls{0};

void onBlank() { gCalls.fetch_add(1); }

// One iteration is one call of the callback.
void BM_VblankRate(benchmark::State& state) {
    const int mode = int(state.range(0));
    const double reference = mode == MODE_PAL ? 50.0 : 60.0;
    SetVideoMode(mode);
    VSyncCallback(onBlank);
    // From a blank on, so the first iteration is a whole one.
    for (int was = gCalls.load(); gCalls.load() == was;) std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (auto _ : state)
        for (int was = gCalls.load(); gCalls.load() == was;)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    VSyncCallback(nullptr);
    SetVideoMode(MODE_NTSC);
    const double calls = double(state.iterations());
    state.counters["hz"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
    state.counters["ratio"] = benchmark::Counter(calls / reference, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VblankRate)
    ->ArgName("pal")
    ->Arg(MODE_NTSC)
    ->Arg(MODE_PAL)
    ->UseRealTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
