// Runs drawing-unit commands through the rasteriser built for the widest
// instruction set this processor has (gpu_raster_builds.h), picked once at
// run time.
#include "gpu_raster_builds.h"

namespace {

typedef void (*RunFn)(const uint32_t* w, int count);

const RunFn kRunAt[] = {kit_raster_sse2::runWords, kit_raster_avx2::runWords, kit_raster_avx512::runWords};

// The widest level this processor (and its system, which must save the
// wider registers) runs.
RasterLevel bestLevel() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi2")) return RasterLevel::Baseline;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
        return RasterLevel::Avx512;
    return RasterLevel::Avx2;
}

RasterLevel level = bestLevel();

}  // namespace

RasterLevel gpuRasterLevel(RasterLevel wanted) {
    level = std::min(wanted, bestLevel());
    return level;
}

void gpuRunWords(const uint32_t* w, int count) {
    kRunAt[(int)level](w, count);
}
