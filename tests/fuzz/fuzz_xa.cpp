// XA sectors: classification and ADPCM decoding of one raw sector.
#include <vector>

#include "fuzz_input.h"
#include "pc/snd_xa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SndXaSector s{};
    sndXaClassify(data, size, &s);
    std::vector<int16_t> pcm(SND_XA_SECTOR_SAMPLES * 2);
    SndXaState st{};
    sndXaDecodeAudio(data, size, pcm.data(), static_cast<int>(pcm.size()), &st);
    return 0;
}
