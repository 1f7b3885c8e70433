// The check of a whole disc image before the program opens it: the volume
// descriptor, the root folder and SYSTEM.CNF's boot line. The input is the
// image from sector 16 on; the first byte picks raw (2352-byte) or cooked
// (2048-byte) sectors before it.
#include "fuzz_input.h"
#include "pc/disc_picker.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t sector = (data[0] & 1) ? 2352 : 2048;
    std::vector<uint8_t> image(16 * sector, 0);
    image.insert(image.end(), data + 1, data + size);
    std::string path = fuzzFile(image.data(), image.size());
    if (path.empty()) return 0;
    char bin[1100], boot[64];
    dpCheckImage(path.c_str(), bin, sizeof bin, boot, sizeof boot);
    return 0;
}
