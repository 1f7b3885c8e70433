// Side-by-side report for the codec benchmarks: each run records its time per
// call and output size; at exit one table prints every figure beside the
// reference library's and the ratio between them. Speeds are of the
// uncompressed side (bytes in for compressors, bytes out for decoders).
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace codec_bench {

struct Figure {
    double nsPerCall = 0;
    double inBytes = 0;
    double outBytes = 0;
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
        printf("\n%-34s %12s %12s %8s", what, "ours MB/s", "ref MB/s", "speed");
        if (sizes) printf(" %12s %12s %8s", "ours bytes", "ref bytes", "size");
        printf("\n");
        for (const Row& r : rows) {
            auto a = fig.find(r.label), b = fig.find(r.ref);
            if (a == fig.end() || b == fig.end()) continue;
            double sa = a->second.inBytes / a->second.nsPerCall * 1e3, sb = b->second.inBytes / b->second.nsPerCall * 1e3;
            double ratio = sa / sb;
            printf("%-34s %12.1f %12.1f %7.2fx", r.title.c_str(), sa, sb, ratio);
            if (sizes)
                printf(" %12.0f %12.0f %7.3fx", a->second.outBytes, b->second.outBytes, a->second.outBytes / b->second.outBytes);
            printf("%s\n", target > 0 && ratio < target ? "  (below target)" : "");
        }
        if (target > 0) printf("speed target: at least %.2fx the reference\n", target);
    }
};

// Times the benchmark loop itself; `body` returns the output size.
template <class State, class Body>
void timed(State& state, Report& rep, const std::string& key, double inBytes, Body body) {
    double out = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) out = double(body());
    auto t1 = std::chrono::steady_clock::now();
    Figure& f = rep.fig[key];
    f.nsPerCall = double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) / double(state.iterations());
    f.inBytes = inBytes;
    f.outBytes = out;
    state.SetBytesProcessed(int64_t(inBytes) * int64_t(state.iterations()));
    state.counters["out_bytes"] = out;
}

}  // namespace codec_bench
