// The codec benchmarks' entry: unless the command line sets its own
// repetitions, every benchmark runs nine rounds, the rounds of all of them
// interleaved in random order, for the report's medians.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool ownRounds = false;
    for (int i = 1; i < argc; i++) ownRounds |= strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char rounds[] = "--benchmark_repetitions=9", interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!ownRounds) {
        args.push_back(rounds);
        args.push_back(interleave);
    }
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
