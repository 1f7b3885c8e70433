// Flat JSON objects of mod files.
#include "fuzz_input.h"
#include "pc/ext_json_flat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so values from an earlier input are still in the array when pjParseFlat is next
    // called.
    static PjVal vals[32];
    char err[256];
    std::string text = fuzzText(data, size);
    pjParseFlat(text.c_str(), text.size(), vals, 32, err, sizeof err);
    return 0;
}
