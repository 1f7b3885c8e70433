// Sequence banks (SEP) from the disc.
#include "fuzz_input.h"
#include "pc/snd_sep.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SndSep sep{};
    sndParseSep(data, size, &sep);
    sndSepFree(&sep);
    return 0;
}
