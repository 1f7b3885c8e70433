// Shared by the fuzz targets: the entry point every target defines, a
// NUL-terminated copy for the readers that take text, and a file holding the
// input for the readers that open a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
