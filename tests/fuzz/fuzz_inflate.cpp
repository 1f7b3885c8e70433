// The zlib stream reader under PNG, with a small and a roomy output buffer.
#include <vector>

#include "fuzz_input.h"
#include "pc/png_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> small(16), big(1 << 16);
    size_t len = 0;
    pngInflate(data, size, small.data(), small.size(), &len);
    pngInflate(data, size, big.data(), big.size(), &len);
    return 0;
}
