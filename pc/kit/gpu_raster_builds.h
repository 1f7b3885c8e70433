// The rasteriser's builds, one for each instruction set picked from at run
// time: gpu_raster_sse2.cpp, gpu_raster_avx2.cpp and gpu_raster_avx512.cpp
// each compile gpu_raster_body.h inside a namespace of their own (each a
// source of its own, so the three compile side by side), and
// gpu_raster.cpp picks one. The headers the body uses come in here, ahead
// of any instruction set's pragma, so that none of their code is built for
// a wider processor than the baseline.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include <immintrin.h>

#include "gpu_internal.h"

namespace kit_raster_sse2 {
void runWords(const uint32_t* w, int count);
}
namespace kit_raster_avx2 {
void runWords(const uint32_t* w, int count);
}
namespace kit_raster_avx512 {
void runWords(const uint32_t* w, int count);
}
