// Text documents (JSON) a modder edits, applied to a small text file.
#include <cstdlib>

#include "fuzz_input.h"
#include "pc/text_doc.h"

// Three entries: the codes of a short line, an empty one, and one with a
// control code.
static const uint8_t LANG[] = {3, 0, 0, 0, 16, 0, 0, 0, 20, 0, 0, 0, 24, 0, 0, 0,
                               0x0e, 0x0f, 0x10, 0, 0, 0, 0, 0, 0x11, 0x01, 0x12, 0};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TcJson json{};
    char err[256];
    std::string text = fuzzText(data, size);
    if (tcJsonParse(text.c_str(), text.size(), &json, err, sizeof err) != 0) return 0;
    TcDoc doc{};
    if (tcDocParse(LANG, sizeof LANG, &doc, err, sizeof err) == 0) {
        if (tcApplyJson(&doc, &json, err, sizeof err) == 0) {
            size_t len = 0;
            std::free(tcDocBuild(&doc, &len));
        }
        tcDocFree(&doc);
    }
    tcJsonFree(&json);
    return 0;
}
