// Sound-bank headers (VAB) from the disc.
#include "fuzz_input.h"
#include "pc/snd_voice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SndVab vab;
    vab = SndVab{};
    sndParseVab(data, size, &vab);
    return 0;
}
