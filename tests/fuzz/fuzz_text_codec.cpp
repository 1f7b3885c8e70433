// The text codec both ways: game bytes to text, and a document's text to game
// bytes (with the prettified and uglified forms in between).
#include <cstdlib>

#include "fuzz_input.h"
#include "pc/text_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::free(tcDecode(data, size));
    std::string text = fuzzText(data, size);
    uint8_t* bytes = nullptr;
    size_t len = 0;
    char err[256];
    if (tcEncode(text.c_str(), &bytes, &len, err, sizeof err) == 0) std::free(bytes);
    std::free(tcPrettify(text.c_str()));
    std::free(tcUglify(text.c_str()));
    return 0;
}
