// Replays a fuzz target's corpus without libFuzzer: every file named, or every
// file in every folder named, goes once through the target. Builds with any
// compiler, so each build re-checks the inputs that once crashed a reader.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_input.h"

namespace fs = std::filesystem;

static int replayFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", p.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so a read past the end shows under ASan.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return 0;
}

int main(int argc, char** argv) {
    int files = 0, failed = 0;
    for (int i = 1; i < argc; i++) {
        fs::path arg(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> all;
            for (const auto& e : fs::directory_iterator(arg))
                if (e.is_regular_file()) all.push_back(e.path());
            std::sort(all.begin(), all.end());
            for (const auto& p : all) failed += replayFile(p), files++;
        } else {
            failed += replayFile(arg), files++;
        }
    }
    std::printf("replay: %d files\n", files);
    // An empty corpus means a broken path, not a pass.
    return (files == 0 || failed) ? 1 : 0;
}
