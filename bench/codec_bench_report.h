// Side-by-side report for the codec benchmarks: each round of a benchmark
// records its time per call and output size; at exit one table prints, for
// every figure beside the reference library's, the median over the rounds,
// the spread of the rounds and the ratio of the medians. Rounds of all the
// benchmarks of a program are run interleaved (codec_bench_main.cpp), so a
// busy machine slows both sides of a row alike. Speeds are of the
// uncompressed side (bytes in for compressors, bytes out for decoders).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace codec_bench {

struct Figure {
    std::vector<double> nsPerCall;  // one a round
    double inBytes = 0;
    double outBytes = 0;

    double median() const {
        std::vector<double> v = nsPerCall;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    // Slowest round less fastest over the median, in percent.
    double spread() const {
        auto [lo, hi] = std::minmax_element(nsPerCall.begin(), nsPerCall.end());
        double m = median();
        return m > 0 ? (*hi - *lo) / m * 100 : 0;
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
            if (a == fig.end() || b == fig.end() || a->second.nsPerCall.empty() || b->second.nsPerCall.empty()) continue;
            const Figure &fa = a->second, &fb = b->second;
            double sa = fa.inBytes / fa.median() * 1e3, sb = fb.inBytes / fb.median() * 1e3;
            double ratio = sa / sb;
            size_t rounds = std::min(fa.nsPerCall.size(), fb.nsPerCall.size());
            printf("%-34s %12.1f %6.0f%% %12.1f %6.0f%% %7.2fx %6zu", r.title.c_str(), sa, fa.spread(), sb, fb.spread(),
                   ratio, rounds);
            if (sizes) printf(" %12.0f %12.0f %7.3fx", fa.outBytes, fb.outBytes, fa.outBytes / fb.outBytes);
            printf("%s\n", target > 0 && ratio < target ? "  (below target)" : "");
        }
        printf("medians of interleaved rounds; spread: slowest less fastest round over the median\n");
        if (target > 0) printf("speed target: at least %.2fx the reference\n", target);
    }
};

// One round's figure measured elsewhere (a reference run as a program).
inline void record(Report& rep, const std::string& key, double nsPerCall, double inBytes, double outBytes) {
    Figure& f = rep.fig[key];
    f.nsPerCall.push_back(nsPerCall);
    f.inBytes = inBytes;
    f.outBytes = outBytes;
}

// Times the benchmark loop itself; `body` returns the output size.
template <class State, class Body>
void timed(State& state, Report& rep, const std::string& key, double inBytes, Body body) {
    double out = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) out = double(body());
    auto t1 = std::chrono::steady_clock::now();
    record(rep, key,
           double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) / double(state.iterations()),
           inBytes, out);
    state.SetBytesProcessed(int64_t(inBytes) * int64_t(state.iterations()));
    state.counters["out_bytes"] = out;
}

}  // namespace codec_bench
