// Tuning files (the data folder's copy or a mod's), read as each schema.
#include "fuzz_input.h"
#include "pc/tuning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzzFile(data, size);
    if (path.empty()) return 0;
    for (int schema = 0; schema < TUNING_SCHEMA_COUNT; schema++) tuningLoadFile(schema, path.c_str());
    return 0;
}
