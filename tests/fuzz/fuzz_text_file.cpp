// Disc text files: parse, decode every entry, and rebuild.
#include <cstdlib>

#include "fuzz_input.h"
#include "pc/text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TcDoc doc{};
    char err[256];
    if (tcDocParse(data, size, &doc, err, sizeof err) != 0) return 0;
    for (int part = 0; part < (doc.isPack ? doc.partCount : 1); part++) {
        // A plain file counts as one part, held in doc.lang; a pack's parts that are not language
        // tables become null and are skipped.
        const TcLang* lang = doc.isPack ? (doc.parts[part].isLang ? &doc.parts[part].lang : nullptr) : &doc.lang;
        if (!lang) continue;
        // The cap bounds the time spent on a file with a huge entry count.
        for (int i = 0; i < lang->count && i < 4096; i++) {
            std::free(tcEntryText(lang, i));
            std::free(tcSpeakerLabel(lang, i));
        }
    }
    size_t len = 0;
    std::free(tcDocBuild(&doc, &len));
    tcDocFree(&doc);
    return 0;
}
