// The rasteriser's builds, one for each instruction set picked from at run
// time: gpu_raster_sse2.cpp, gpu_raster_avx2.cpp and gpu_raster_avx512.cpp
// each compile gpu_raster_body.h inside a namespace of their own (each a
// source of its own, so the three compile side by side), and
// gpu_raster.cpp picks one. Each wide build's source gets its instruction
// sets from the build (CMakeLists.txt), which compiles every function of it
// for them: the body keeps to functions of its own, so no copy of a shared
// one built there serves the baseline's callers.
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
