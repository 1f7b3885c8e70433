// Memory-card images the player imports (raw and the emulators' headed forms).
#include <vector>

#include "fuzz_input.h"
#include "pc/memcard_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(131072);
    const char* why = nullptr;
    cardImageNormalize(data, size, out.data(), &why);
    return 0;
}
