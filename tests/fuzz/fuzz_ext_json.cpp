// The mod JSON reader (nested objects and arrays).
#include "fuzz_input.h"
#include "pc/ext_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExtJson j{};
    extJsonParse(data, size, &j);
    extJsonFree(&j);
    return 0;
}
