// What the benchmarks that start the program share: one start of a run's
// folder timed on the wall clock, the median of a set of rounds, and rounds
// that alternate a start without and with what is measured.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fixtures/game_disc.h"
#include "fixtures/program_run.h"

// One start of the program over p's disc with user folder <p.dir>/<run>/user
// for frames frames: its wall time in seconds, and what it did in *r.
inline double startBenchTimed(const GameDiscOnce& p, const char* run, const char* env, const char* frames,
                              ProgramRun* r) {
    const auto t0 = std::chrono::steady_clock::now();
    *r = runProgram(p.dir + "/" + run, env, {p.img.cue, frames});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double startBenchMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Rounds of start(false, why) then start(true, why), each giving a start's
// wall time, until the state's iterations end or one says why it failed
// (the benchmark is then skipped with it): the counters "with_s" and
// "without_s" (the medians), "extra_s" (their difference) and "x_without"
// (their ratio).
template <typename Start>
void startBenchRounds(benchmark::State& state, Start start, std::string* why) {
    std::vector<double> with, without;
    for (auto _ : state) {
        if (!why->empty()) break;
        without.push_back(start(false, why));
        if (!why->empty()) break;
        with.push_back(start(true, why));
    }
    if (!why->empty()) {
        state.SkipWithError(why->c_str());
        return;
    }
    const double w = startBenchMedian(with), o = startBenchMedian(without);
    state.counters["with_s"] = w;
    state.counters["without_s"] = o;
    state.counters["extra_s"] = w - o;
    state.counters["x_without"] = o > 0 ? w / o : 0;
}
