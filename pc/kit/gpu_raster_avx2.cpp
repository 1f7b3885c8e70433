// The rasteriser for processors with AVX2 and BMI2. No fused multiply-add:
// the planes' set-up must round as the baseline does.
#include "gpu_raster_builds.h"

namespace kit_raster_avx2 {
#define KIT_AVX2 1
#include "gpu_raster_body.h"
}  // namespace kit_raster_avx2
