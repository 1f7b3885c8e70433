// Shared by the fuzz targets: the entry point every target defines, a
// NUL-terminated copy for the readers that take text, a file holding the
// input for the readers that open a path, and a folder for the readers that
// open a folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

inline std::string fuzzText(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A "/proc/self/fd/N" path of an in-memory file that holds exactly the given
// bytes (one file per target, rewritten on each call): nothing touches the
// disk, and fuzzing processes never share it. Empty when it cannot be made.
inline std::string fuzzFile(const uint8_t* data, size_t size) {
    static int fd = memfd_create("qzk-fuzz", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) return "";
    for (size_t done = 0; done < size;) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return "";
        done += static_cast<size_t>(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

// A folder of this process's own, "/tmp/qzk-fuzz-<tag>-XXXXXX" (one per
// target), removed at exit. Empty when it cannot be made.
inline const std::string& fuzzFolder(const char* tag) {
    static struct Folder {
        std::string dir;
        explicit Folder(const char* tag) {
            std::string tmpl = std::string("/tmp/qzk-fuzz-") + tag + "-XXXXXX";
            if (mkdtemp(tmpl.data())) dir = tmpl;
        }
        ~Folder() {
            std::error_code ec;
            if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        }
    } made(tag);
    return made.dir;
}
