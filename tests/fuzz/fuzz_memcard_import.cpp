// Memory-card images the player imports (raw and the emulators' headed forms)
// and the block chains of the files on them.
#include <vector>

#include "fuzz_input.h"
#include "pc/memcard_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(131072);
    const char* why = nullptr;
    if (!cardImageNormalize(data, size, out.data(), &why)) return 0;
    char fault[160];
    for (int frame = 1; frame <= 15; frame++) cardFileChain(out.data(), frame, fault, sizeof fault);
    return 0;
}
