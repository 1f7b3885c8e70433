// The rasteriser for processors with AVX-512 F, BW, VL and DQ (and BMI2):
// the AVX2 build's code with 32 vector registers, so fewer values spilled.
// AVX-512 F brings fused multiply-add, which the project's -ffp-contract=off
// keeps out: the planes' set-up must round as the baseline does.
#include "gpu_raster_builds.h"

namespace kit_raster_avx512 {
#define KIT_AVX2 1
#include "gpu_raster_body.h"
}  // namespace kit_raster_avx512
