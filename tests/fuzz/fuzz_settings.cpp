// settings.ini as the player or an editor left it.
#include "fuzz_input.h"
#include "pc/bindings.h"
#include "pc/settings.h"

static void quiet(const char*) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzzText(data, size);
    InputCfg cfg;
    inputCfgDefaults(&cfg);
    inputCfgResetState();
    inputCfgParse(text.c_str(), &cfg, quiet);
    return 0;
}
