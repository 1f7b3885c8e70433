// Movie frames from the disc's stream sectors: the frame's bitstream turned
// into run-level codes, then into pixels. The first byte picks the picture
// size, as the stream's sector headers would.
#include "fuzz_input.h"
#include "pc/mdec.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static HostMdec mdec;
    static bool ready = false;
    if (!ready) {
        hostMdecInit(&mdec);
        ready = true;
    }
    // The codes of the largest frame a header can ask for: 4 + 4 x 0xFFFF bytes.
    static std::vector<uint32_t> codes(1 + 0x10000);
    if (hostMdecVlc2(data + 1, size - 1, codes.data(), &mdec.vlc) != 0) return 0;
    const int width = 16 * (1 + (data[0] & 15)), height = 16 * (1 + (data[0] >> 4 & 7));
    std::vector<uint16_t> pixels(static_cast<size_t>(width) * height * 2);
    HostMdecStats stats{};
    hostMdecDecodeFrame(&mdec, codes.data(), width, height, (data[0] & 0x80) ? 24 : 15, pixels.data(), &stats);
    return 0;
}
