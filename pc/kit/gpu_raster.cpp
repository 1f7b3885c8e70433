// Runs drawing-unit commands through the rasteriser built for the widest
// instruction set this processor has: the same rows compiled twice, for
// the baseline (SSE2) and for AVX2, picked once at run time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include <immintrin.h>

#include "gpu_internal.h"

namespace kit_raster_sse2 {
#define KIT_AVX2 0
#include "gpu_raster_body.h"
#undef KIT_AVX2
}  // namespace kit_raster_sse2

// No fused multiply-add: the planes' set-up must round as the baseline does.
#pragma GCC push_options
#pragma GCC target("avx2,bmi2")
namespace kit_raster_avx2 {
#define KIT_AVX2 1
#include "gpu_raster_body.h"
#undef KIT_AVX2
}  // namespace kit_raster_avx2
#pragma GCC pop_options

namespace {

bool wideAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
}

bool useWide = wideAvailable();

}  // namespace

bool gpuRasterWide(bool wanted) {
    useWide = wanted && wideAvailable();
    return useWide;
}

void gpuRunWords(const uint32_t* w, int count) {
    if (useWide) kit_raster_avx2::runWords(w, count);
    else kit_raster_sse2::runWords(w, count);
}
