// Map layer entries and layer archives from mods and the disc: the whole
// input as one entry, as an archive, and each archive entry as an entry.
#include "fuzz_input.h"
#include "pc/map_layers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MlImage img;
    mlDecode(data, size, &img);
    mlImageFree(&img);
    const int slots = mlArchiveCount(data, size);
    for (int s = 0; s < slots && s < 64; s++) {
        const uint8_t* entry = nullptr;
        size_t n = 0;
        if (mlArchiveEntry(data, size, s, &entry, &n) != ML_OK || !entry) continue;
        mlDecode(entry, n, &img);
        mlImageFree(&img);
    }
    return 0;
}
