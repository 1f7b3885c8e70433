// Loop points of audio mods (the JSON beside a replacement track).
#include "fuzz_input.h"
#include "pc/audio_mod_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzzText(data, size);
    uint32_t start = 0, end = 0;
    char why[256];
    amJsonLoop(text.c_str(), text.size(), 44100 * 60, &start, &end, why, sizeof why);
    return 0;
}
