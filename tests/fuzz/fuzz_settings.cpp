// settings.ini as the player or an editor left it.
#include "fuzz_input.h"
#include "pc/bindings.h"
#include "pc/settings.h"

#include <vector>

static void quiet(const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzzText(data, size);
    InputCfg cfg;
    inputCfgDefaults(&cfg);
    inputCfgResetState();
    inputCfgParse(text.c_str(), &cfg, quiet);
    // As it would be written back: the lines the reader could not place put
    // back among the values.
    std::vector<char> out((64u << 10) + 2 * text.size());
    inputCfgFormat(&cfg, out.data(), static_cast<int>(out.size()));
    return 0;
}
