// RLEN blocks from the disc and from mods: the whole-block decoder, the
// image reader's unpacker, and the decompressor task a chunk at a time (the
// first two bytes pick the chunk size).
#include "fuzz_input.h"
#include "engine/decompressor.h"
#include "engine/file.h"
#include "pc/images.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t chunk = 1 + (data[0] | data[1] << 8);
    const uint8_t* block = data + 2;
    const size_t len = size - 2;
    int32_t declared = rlenDeclaredSize(block, len);
    if (declared >= 0 && declared <= (1 << 22)) {
        std::vector<uint8_t> out(static_cast<size_t>(declared));
        rlenDecode(block, len, out.data(), out.size());
        if (declared > 0) rlenDecode(block, len, out.data(), out.size() / 2);
    }
    size_t unpacked = 0;
    free(imgRlenUnpack(block, len, &unpacked));
    if (declared > (1 << 22)) return 0;
    Decompressor d{};
    decompressorStart(&d, block, static_cast<int32_t>(len), chunk);
    while (d.task.substate) decompressorStep(&d);
    decompressorGetData(&d);
    decompressorRun(&d, block, static_cast<int32_t>(len));
    decompressorFree(&d);
    return 0;
}
