// The stage data export over the build's setup table: the first export (every
// setup run 100 times, each document written and read back) and the start
// that finds it up to date (target: the skip under 1/50 of the export).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/stage_data_export.h"

namespace {

std::string freshDir() {
    char tmpl[] = "/tmp/qzk-stage-data-bench-XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

void BM_StageDataFirstExport(benchmark::State& state) {
    const std::string root = freshDir();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(root + "/stages");
        state.ResumeTiming();
        pcExportStageData(root.c_str());
    }
    sdExportSetup(nullptr);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_StageDataFirstExport)->Unit(benchmark::kMillisecond);

void BM_StageDataUpToDateStart(benchmark::State& state) {
    const std::string root = freshDir();
    pcExportStageData(root.c_str());
    for (auto _ : state) pcExportStageData(root.c_str());
    sdExportSetup(nullptr);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_StageDataUpToDateStart)->Unit(benchmark::kMillisecond);

}  // namespace
