// The rasteriser for every x86-64 processor (SSE2).
#include "gpu_raster_builds.h"

namespace kit_raster_sse2 {
#define KIT_AVX2 0
#include "gpu_raster_body.h"
}  // namespace kit_raster_sse2
