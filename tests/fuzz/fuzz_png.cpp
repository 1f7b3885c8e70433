// PNG files from mods and exports, read back as indexed images.
#include "fuzz_input.h"
#include "pc/png_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PngImage img{};
    char why[128];
    if (pngReadIndexed(data, size, &img, why, sizeof why) == 0) pngImageFree(&img);
    return 0;
}
