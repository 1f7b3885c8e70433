// Model sources for the baker's tests: the python3-written cases made once per
// test program, a bake of a source folder with its notes, and the archive
// checked by the independent python3 reader.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fixtures/disc_builder.h"
#include "pc/shim/codec_tools.h"
#include "pc/model_bake.h"
#include "qzk_test_paths.h"

namespace bake_test {

// The folder holding every case of make_sources.py (made on first use, in the
// program's own temporary folder).
inline const std::string& sources() {
    static const std::string dir = discScratch("model_sources");
    static bool made = false;
    if (!made) {
        made = true;
        std::filesystem::create_directories(dir);
        std::string out;
        if (codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/make_sources.py " + dir, &out))
            ADD_FAILURE() << out;
    }
    return dir;
}

struct Baked {
    int rc = -1;
    std::string err;
    std::vector<std::pair<int, std::string>> notes;
    ModelBaked m{};
    Baked() = default;
    Baked(const Baked&) = delete;
    Baked& operator=(const Baked&) = delete;
    ~Baked() { modelBakedFree(&m); }
    codec_test::Bytes bytes() const { return codec_test::Bytes(m.blob, m.blob + m.len); }
    bool noted(const std::string& text) const {
        for (const auto& n : notes)
            if (n.second == text) return true;
        return false;
    }
};

inline void takeNote(void* ud, int warning, const char* msg) {
    static_cast<Baked*>(ud)->notes.emplace_back(warning, msg);
}

inline void bakeInto(Baked* k, const std::string& folder, const ModelCacheHooks* cache = nullptr,
                     const ModelOriginals* orig = nullptr) {
    char err[320] = "";
    k->rc = modelBakeFrom(folder.c_str(), "model.json", takeNote, k, cache, orig, &k->m, err, sizeof err);
    k->err = err;
}

// The python3 reader's summary line of an archive, or its failure.
inline std::string pythonCheck(const codec_test::Bytes& blob) {
    codec_test::TempDir dir;
    codec_test::writeFile(dir.file("a.bin"), blob);
    std::string out;
    codec_test::run("/usr/bin/python3 " QZK_SOURCE_DIR "/tests/fixtures/model/check_archive.py " + dir.file("a.bin"),
                    &out);
    return out;
}

}  // namespace bake_test
