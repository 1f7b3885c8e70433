// The disc pictures' two costs that recur: the lookup the TIM loader makes for
// every TIM it uploads (a one-entry cache of the last art file plus a
// bisection of its member offsets), and the start over an images tree that
// is already current. Target: on a 10,000-file tree the second start takes
// under 1/20 of the first extraction's time (the "ratio" counter of
// BM_SecondStart is that fraction, in process CPU time over the mean of the
// first extractions, which the machine's other work disturbs less than the
// wall clock; "wall_ratio" is the same in wall time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "fixtures/images_fixture.h"
#include "pc/images.h"
#include "pc/mods.h"
#include "pc/pfs.h"

namespace {

const int kFiles = 100, kPerFile = 50;  // 5,000 pictures: a PNG and a piece map each

struct Tree {
    std::string dir, data;
    ImgFixDisc disc;
    std::vector<int32_t> lbas;
    std::vector<std::vector<int32_t>> offs;
    double firstCpu = 0, firstWall = 0;
    int firstRuns = 0;
    Tree() {
        char tmpl[] = "/tmp/qzk-images-bench-XXXXXX";
        // Without a folder of its own the bench stops: its clean-up would empty
        // whatever folder it fell back to.
        if (!mkdtemp(tmpl)) {
            perror("images_bench: mkdtemp");
            exit(1);
        }
        dir = tmpl;
        data = dir + "/data";
        std::filesystem::create_directories(data);
        std::vector<ImgBytes> members;
        for (int i = 0; i < kPerFile; i++)
            members.push_back(imgFixTim(0, 4, 8, {(uint16_t)(0x1111 * (i % 15 + 1))}, {0, 0x7FFF, 0x001F}, 16, 1));
        const ImgBytes file = imgFixTable(members);
        std::vector<DiscEntry> files;
        for (int f = 0; f < kFiles; f++) {
            char path[64];
            snprintf(path, sizeof path, "AAA/DAT/SCREEN/TLOGO%03d.BIN", f);
            files.push_back(discFile(path, file));
        }
        if (!imgFixOpenDisc(dir, files, &disc)) return;
        assetSetData(data.c_str());
        for (int f = 0; f < kFiles; f++) {
            char path[64];
            snprintf(path, sizeof path, "AAA/DAT/SCREEN/TLOGO%03d.BIN", f);
            lbas.push_back((int32_t)pfsFindPath(path)->lba);
            std::vector<int32_t> o;
            for (int i = 0; i < kPerFile; i++) o.push_back((int32_t)(file[4 * i] | file[4 * i + 1] << 8));
            offs.push_back(o);
        }
    }
    ~Tree() {
        imgOverridesReset();
        imgFixCloseDisc(&disc);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Tree& tree() {
    static Tree t;
    return t;
}

double seconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// One start, timed in both clocks.
void timedStart(Tree& t, double* cpu, double* wall) {
    const double c0 = seconds(CLOCK_PROCESS_CPUTIME_ID), w0 = seconds(CLOCK_MONOTONIC);
    benchmark::DoNotOptimize(imgStart(&t.disc.disc, t.data.c_str()));
    *cpu += seconds(CLOCK_PROCESS_CPUTIME_ID) - c0;
    *wall += seconds(CLOCK_MONOTONIC) - w0;
}

void BM_FirstExtraction(benchmark::State& state) {
    Tree& t = tree();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(t.data + "/images");
        imgOverridesReset();
        state.ResumeTiming();
        timedStart(t, &t.firstCpu, &t.firstWall);
        t.firstRuns++;
    }
    state.counters["files"] = kFiles * kPerFile * 2;
}
BENCHMARK(BM_FirstExtraction)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_SecondStart(benchmark::State& state) {
    Tree& t = tree();
    if (t.firstRuns == 0) {
        state.SkipWithError("run after BM_FirstExtraction");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        imgOverridesReset();
        timedStart(t, &cpu, &wall);
    }
    const double runs = (double)state.iterations(), first = (double)t.firstRuns;
    state.counters["ratio"] = cpu / runs / (t.firstCpu / first);
    state.counters["wall_ratio"] = wall / runs / (t.firstWall / first);
}
BENCHMARK(BM_SecondStart)->Unit(benchmark::kMillisecond);

// One lookup per TIM upload, walking the members of one file after another
// as a screen's loads would (the cache hits within a file, misses across).
void BM_PerTimLookup(benchmark::State& state) {
    Tree& t = tree();
    imgOverridesReset();
    imgStart(&t.disc.disc, t.data.c_str());
    int32_t len = 0;
    for (int f = 0; f < kFiles; f++) imgOverrideTim(t.lbas[f], t.offs[f][0], &len);  // every file loaded once
    size_t f = 0, i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(imgOverrideTim(t.lbas[f], t.offs[f][i], &len));
        if (++i == (size_t)kPerFile) i = 0, f = (f + 1) % kFiles;
    }
}
BENCHMARK(BM_PerTimLookup);

}  // namespace
