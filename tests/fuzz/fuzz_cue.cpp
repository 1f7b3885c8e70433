// Cue sheets beside the player's disc image, and the directory records the
// disc check reads to find the boot file.
#include "fuzz_input.h"
#include "pc/disc_picker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzzText(data, size);
    char bin[512];
    dpCueBin(text.c_str(), "/discs/game.cue", bin, sizeof bin);
    uint32_t sector = 0, bytes = 0;
    dpFindFile(data, size, "SYSTEM.CNF", &sector, &bytes);
    return 0;
}
