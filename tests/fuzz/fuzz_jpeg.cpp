// JPEG frames of video mods and movie exports.
#include <cstdlib>

#include "fuzz_input.h"
#include "pc/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char err[128];
    int w = 0, h = 0, comps = 0;
    jpegReadInfo(data, size, &w, &h, &comps, err, sizeof err);
    // Bound the picture so the fuzzer spends its time on the parser, not on
    // allocating huge frames.
    if (w > 0 && h > 0 && static_cast<long>(w) * h > 1 << 20) return 0;
    uint8_t* rgb = nullptr;
    if (jpegDecodeRgb24(data, size, &rgb, &w, &h, err, sizeof err) == 0) std::free(rgb);
    return 0;
}
