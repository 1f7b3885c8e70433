// The save container: sections, tags and sizes from the player's file.
#include "fuzz_input.h"
#include "pc/save_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SaveFile f{};
    if (saveFileDecode(data, size, &f) == 0) {
        for (int i = 0; i < f.count; i++) {
            volatile uint8_t sink = 0;
            for (uint32_t k = 0; k < f.sec[i].size; k++) sink = sink + f.sec[i].data[k];
        }
    }
    return 0;
}
