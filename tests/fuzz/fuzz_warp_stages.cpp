// The data folder's "warp_stages.txt". The reader opens it by folder, so the
// input goes to a folder of this process's own, removed at exit.
#include "fuzz_input.h"
#include "pc/warp_stages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzzFolder("warps");
    if (dir.empty()) return 0;
    FILE* f = fopen((dir + "/warp_stages.txt").c_str(), "wb");
    if (!f) return 0;
    bool written = fwrite(data, 1, size, f) == size;
    if (fclose(f) != 0 || !written) return 0;
    padWarpStagesReset();
    padWarpStagesLoad(dir.c_str());
    return 0;
}
