// Helpers for the codec tests: a fresh temp folder, file I/O, and running the
// reference tools (python3 modules, pngcheck, sox...) with captured output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "pc/checksum.h"
#include "shared/be_bytes.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

struct TempDir {
    std::string path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qzk-codec-XXXXXX").string();
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (mkdtemp(buf.data())) path = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

inline void writeFile(const std::string& path, const void* data, size_t n) {
    std::ofstream f(path, std::ios::binary);
    f.write(static_cast<const char*>(data), std::streamsize(n));
}
inline void writeFile(const std::string& path, const Bytes& b) { writeFile(path, b.data(), b.size()); }
inline void writeFile(const std::string& path, const std::string& s) { writeFile(path, s.data(), s.size()); }

// In one read: a byte-wise copy costs seconds over the many files a codec
// test compares, the tests being built without optimisation.
inline Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = f ? std::streamoff(f.tellg()) : 0;
    if (size <= 0) return {};
    Bytes b(static_cast<size_t>(size));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(b.data()), std::streamsize(size));
    b.resize(size_t(f.gcount()));
    return b;
}

// Runs a shell command (every argument built by the test itself), returns its
// exit status with stdout and stderr in *out.
inline int run(const std::string& cmd, std::string* out = nullptr) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, k);
    int rc = pclose(p);
    if (out) *out = text;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

inline bool haveTool(const std::string& name) { return run("command -v " + name + " >/dev/null") == 0; }

// A python3 that can import every module named (space-separated); "" if none.
inline std::string pythonWith(const std::string& modules) {
    std::string imports;
    for (size_t i = 0; i < modules.size();) {
        size_t j = modules.find(' ', i);
        if (j == std::string::npos) j = modules.size();
        imports += "import " + modules.substr(i, j - i) + ";";
        i = j + 1;
    }
    for (const char* py : {"/usr/bin/python3", "python3"})
        if (run(std::string(py) + " -c '" + imports + "' >/dev/null") == 0) return py;
    return "";
}

// PNG pieces for the PNG readers' tests: a chunk with its CRC, and a header
// chunk.
inline Bytes pngChunk(const char* type, const Bytes& data) {
    Bytes c;
    beAdd32(&c, uint32_t(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    beAdd32(&c, crc32Of(c.data() + 4, data.size() + 4));
    return c;
}

inline Bytes pngIhdr(uint32_t w, uint32_t h, int depth, int type = 3, int interlace = 0, int comp = 0, int filter = 0) {
    Bytes d;
    beAdd32(&d, w);
    beAdd32(&d, h);
    d.insert(d.end(), {uint8_t(depth), uint8_t(type), uint8_t(comp), uint8_t(filter), uint8_t(interlace)});
    return pngChunk("IHDR", d);
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Deterministic pseudo-random bytes.
inline Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto& v : b) {
        seed = seed * 1664525u + 1013904223u;
        v = uint8_t(seed >> 24);
    }
    return b;
}

// Kinds of palette images the PNG tests and benchmarks share.
enum ImageKind { IMG_ZERO, IMG_PHOTO, IMG_NOISE };

// One palette index per byte; masked to `depth` bits.
inline Bytes indexedImage(ImageKind kind, int w, int h, int depth, uint32_t seed) {
    Bytes px(size_t(w) * size_t(h));
    Bytes rnd = noise(px.size(), seed);
    int mask = (1 << depth) - 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            size_t i = size_t(y) * size_t(w) + size_t(x);
            int v = 0;
            if (kind == IMG_NOISE) v = rnd[i];
            // A smooth gradient with a little grain, like a dithered photo.
            if (kind == IMG_PHOTO) v = (x * 3 + y * 2) * 256 / (3 * w + 2 * h + 1) + (rnd[i] & 3);
            px[i] = uint8_t(v & mask);
        }
    return px;
}

}  // namespace codec_test
