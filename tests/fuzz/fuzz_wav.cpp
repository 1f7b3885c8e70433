// WAV files of audio mods, read through a memory stream.
#include <cstdio>
#include <vector>

#include "fuzz_input.h"
#include "pc/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // fmemopen takes a non-const buffer, so it gets a copy, which must outlive the stream.
    std::vector<uint8_t> copy(data, data + size);
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (!f) return 0;
    WavInfo info{};
    char err[256];
    if (wavInfoRead(f, &info, err, sizeof err) == 0) {
        int16_t out[1024 * 2];
        // Dividing by the channel count keeps the request at 1024 samples or fewer: two channels
        // ask for 512 frames.
        wavReadFrames(f, &info, 0, out, 1024 / (info.channels > 0 ? info.channels : 1));
    }
    std::fclose(f);
    return 0;
}
