// The disc's ISO 9660 index (volume descriptor, path table, directories). The
// input is the image from sector 16 on, as 2048-byte sectors; the system area
// before it reads as zeros, so seeds stay small.
#include <cstring>

#include "fuzz_input.h"
#include "pc/pfs.h"

namespace {

struct Image {
    const uint8_t* data;
    size_t size;
};

int readSector(void* ctx, int32_t sector, uint8_t* buf) {
    const Image* im = static_cast<const Image*>(ctx);
    std::memset(buf, 0, 2048);
    if (sector < 16) return 1;
    size_t at = (size_t(sector) - 16) * 2048;
    if (at >= im->size) return 0;
    size_t n = im->size - at < 2048 ? im->size - at : 2048;
    std::memcpy(buf, im->data + at, n);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Image im{data, size};
    TdDisc disc{&im, readSector, nullptr};
    if (pfsDiscOpen(&disc) == 0) {
        const PfsFile* files[64];
        const PfsFile* same[1];
        int n = pfsList("", files, 64);
        for (int i = 0; i < n && i < 64; i++) {
            pfsFindPath(files[i]->path);
            pfsAtSector(files[i]->lba, same, 1);
        }
        pfsDiscHash(1);
    }
    pfsDiscClose();
    return 0;
}
