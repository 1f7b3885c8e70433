// Text documents (JSON) a modder edits, applied to an empty text file.
#include "fuzz_input.h"
#include "pc/text_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TcJson json{};
    char err[256];
    std::string text = fuzzText(data, size);
    if (tcJsonParse(text.c_str(), text.size(), &json, err, sizeof err) == 0) tcJsonFree(&json);
    return 0;
}
