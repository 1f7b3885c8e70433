// Side-by-side report for the codec benchmarks: each round of a benchmark
// records its processor time per call and output size; at exit one table
// prints, for every figure beside the reference library's, the median over
// the rounds, the spread of the rounds and the ratio of the medians. Rounds
// of all the benchmarks of a program are run interleaved
// (codec_bench_main.cpp), and processor time rather than wall time is
// compared, so that a busy machine slows both sides of a row alike (the
// benchmark library's own lines give the wall times). Speeds are of the
// uncompressed side (bytes in for compressors, bytes out for decoders).
#pragma once

#include <algorithm>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace codec_bench {

struct Run {
    double nsPerCall;
    int64_t iterations;
};

struct Figure {
    std::vector<Run> runs;
    double inBytes = 0;
    double outBytes = 0;

    // The rounds: runs of the most iterations. The shorter ones are the
    // benchmark library's trials for how many iterations to run.
    std::vector<double> rounds() const {
        int64_t most = 0;
        for (const Run& r : runs) most = std::max(most, r.iterations);
        std::vector<double> v;
        for (const Run& r : runs)
            if (r.iterations == most) v.push_back(r.nsPerCall);
        std::sort(v.begin(), v.end());
        return v;
    }
    double median() const {
        std::vector<double> v = rounds();
        size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // Slowest round less fastest over the median, in percent.
    double spread() const {
        std::vector<double> v = rounds();
        double m = median();
        return m > 0 ? (v.back() - v.front()) / m * 100 : 0;
    }
};

struct Row {
    std::string label;   // "ours" figure key
    std::string ref;     // reference figure key
    std::string title;
};

class Report {
  public:
    std::map<std::string, Figure> fig;
    std::vector<Row> rows;
    double target = 0;  // minimum speed ratio ours / reference
    const char* what = "";
    bool sizes = true;  // false when both sides read the same input

    ~Report() {
        if (rows.empty()) return;
        printf("\n%-34s %12s %7s %12s %7s %8s %6s", what, "ours MB/s", "spread", "ref MB/s", "spread", "speed", "rounds");
        if (sizes) printf(" %12s %12s %8s", "ours bytes", "ref bytes", "size");
        printf("\n");
        for (const Row& r : rows) {
            auto a = fig.find(r.label), b = fig.find(r.ref);
            if (a == fig.end() || b == fig.end() || a->second.runs.empty() || b->second.runs.empty()) continue;
            const Figure &fa = a->second, &fb = b->second;
            if (fa.median() <= 0 || fb.median() <= 0) {
                printf("%-34s no figure: a side was too fast to time\n", r.title.c_str());
                continue;
            }
            double sa = fa.inBytes / fa.median() * 1e3, sb = fb.inBytes / fb.median() * 1e3;
            double ratio = sa / sb;
            size_t rounds = std::min(fa.rounds().size(), fb.rounds().size());
            printf("%-34s %12.1f %6.0f%% %12.1f %6.0f%% %7.2fx %6zu", r.title.c_str(), sa, fa.spread(), sb, fb.spread(),
                   ratio, rounds);
            if (sizes) printf(" %12.0f %12.0f %7.3fx", fa.outBytes, fb.outBytes, fa.outBytes / fb.outBytes);
            printf("%s\n", target > 0 && ratio < target ? "  (below target)" : "");
        }
        printf("medians of interleaved rounds; spread: slowest less fastest round over the median\n");
        if (target > 0) printf("speed target: at least %.2fx the reference\n", target);
    }
};

// One run's figure; the reference programs' runs are one call each.
inline void record(Report& rep, const std::string& key, double nsPerCall, double inBytes, double outBytes,
                   int64_t iterations = 1) {
    Figure& f = rep.fig[key];
    f.runs.push_back({nsPerCall, iterations});
    f.inBytes = inBytes;
    f.outBytes = outBytes;
}

inline double threadNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Times the benchmark loop itself; `body` returns the output size.
template <class State, class Body>
void timed(State& state, Report& rep, const std::string& key, double inBytes, Body body) {
    double out = 0;
    double t0 = threadNs();
    for (auto _ : state) out = double(body());
    record(rep, key, (threadNs() - t0) / double(state.iterations()), inBytes, out, int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(inBytes) * int64_t(state.iterations()));
    state.counters["out_bytes"] = out;
}

}  // namespace codec_bench
