// AVI files: the movie exports a player or a video mod hands back, read
// through their headers, index and chunks.
#include "fuzz_input.h"
#include "pc/avi.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzzFile(data, size);
    if (path.empty()) return 0;
    AviInfo info{};
    char err[256];
    AviReader* r = aviReadOpen(path.c_str(), &info, err, sizeof err);
    if (!r) return 0;
    std::vector<uint8_t> picture;
    for (int i = 0; i < info.videoFrames && i < 64; i++) {
        long n = aviReadVideoSize(r, i);
        if (n < 0 || n > (1 << 24)) continue;
        picture.resize(static_cast<size_t>(n) + 1);
        aviReadVideo(r, i, picture.data(), picture.size());
    }
    if (info.hasAudio) {
        std::vector<int16_t> pcm(2 * 4096);
        aviReadAudio(r, 0, 4096, pcm.data());
        aviReadAudio(r, info.audioFrames - 1, 4096, pcm.data());
        aviReadAudio(r, info.audioFrames + 10, 16, pcm.data());
    }
    aviReadClose(r);
    return 0;
}
