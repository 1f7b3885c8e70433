// Asset manifests beside exported trees, and their round trip.
#include <cstdlib>

#include "fuzz_input.h"
#include "pc/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TdManifest m{};
    char err[256];
    std::string text = fuzzText(data, size);
    if (tdManifestParse(text.c_str(), text.size(), &m, err, sizeof err) == 0) std::free(tdManifestFormat(&m));
    tdManifestFree(&m);
    return 0;
}
