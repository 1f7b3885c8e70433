// Helpers for the model export tests: the python3-written fighters file and
// archives (made once per test program), a disc access over them that counts
// its reads and can swap in other files, and the glTF validator's verdict.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/disc_builder.h"
#include "pc/shim/codec_tools.h"
#include "pc/manifest.h"
#include "pc/model_export.h"
#include "pc/plog.h"
#include "qzk_test_paths.h"

namespace mexp_test {

// The folder of make_fighters.py's files (made on first use, in the program's
// own temporary folder).
inline const std::string& fighters() {
    static const std::string dir = discScratch("model_fighters");
    static bool made = false;
    if (!made) {
        made = true;
        std::filesystem::create_directories(dir);
        std::string out;
        if (codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/make_fighters.py " + dir,
                            &out))
            ADD_FAILURE() << out;
    }
    return dir;
}

// Disc files from the fixture folder, or from `swap` where it holds the file.
struct Disc {
    std::map<int, codec_test::Bytes> swap;
    codec_test::Bytes last;
    std::map<int, int> reads;
    std::atomic<int> total{0};
    ModelExportIo io() { return ModelExportIo{file, this, nullptr}; }
    static const uint8_t* file(void* ud, int32_t num, int32_t* len) {
        Disc* d = static_cast<Disc*>(ud);
        d->reads[num]++;
        d->total++;
        auto s = d->swap.find(num);
        d->last = s != d->swap.end() ? s->second
                                     : codec_test::readFile(fighters() + "/" + std::to_string(num) + ".bin");
        *len = int32_t(d->last.size());
        return d->last.empty() ? nullptr : d->last.data();
    }
};

inline bool haveValidator() { return codec_test::run("node -e \"require('gltf-validator')\" 2>/dev/null") == 0; }

// The validator's report of a document ("... errors 0 warnings N" when valid).
inline int validate(const std::string& gltf, std::string* out) {
    return codec_test::run("node " QZK_SOURCE_DIR "/tests/fixtures/model/validate_gltf.js '" + gltf + "'", out);
}

// The exporter bound to a fresh data folder and to a disc of type D for one test.
template <class D>
class Bound : public ::testing::Test {
protected:
    codec_test::TempDir dir;
    D disc;
    ModelExportIo io{};
    void SetUp() override {
        plogSetSettings(0, "");
        expDiscOverride("00000000000000bb");
        io = disc.io();
        modelExportSetup(dir.path.c_str(), &io);
    }
    void TearDown() override {
        modelExportShutdown();
        modelExportSetup(nullptr, nullptr);
        expDiscOverride(nullptr);
    }
};

}  // namespace mexp_test
