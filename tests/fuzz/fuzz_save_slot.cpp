// A save slot file past its container: the game block, info and sequence it
// must hold and the chunks a load applies. The input is a list of sections
// (tag, little-endian size, bytes; a size past the end takes what is left),
// packed into a valid container so that the slot's own checks are reached,
// and loaded as slot 0 of a saves folder of this process's own.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fuzz_input.h"
#include "pc/libmcrd.h"
#include "pc/memcard_host.h"
#include "pc/save_file.h"
#include "shared/le_bytes.h"

namespace {

const char kName[] = "BESLES-08417QZVK-EUR";

bool writeFile(const std::string& path, const SaveFile& f) {
    std::vector<uint8_t> out(saveFileEncode(&f, nullptr, 0));
    saveFileEncode(&f, out.data(), out.size());
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp) return false;
    bool written = fwrite(out.data(), 1, out.size(), fp) == out.size();
    return fclose(fp) == 0 && written;
}

// The saves folder with a card file of one icon frame, removed at exit.
struct Saves {
    std::string dir;
    Saves() {
        char tmpl[] = "/tmp/qzk-fuzz-saves-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        setenv("QZK_SAVES_DIR", tmpl, 1);
        setenv("QZK_IMPORT_DIR", (std::string(tmpl) + "/import").c_str(), 1);
        setenv("QZK_EMU_DIRS", (std::string(tmpl) + "/no-emulators").c_str(), 1);
        unsetenv("QZK_MEMCARD");
        static char name[MC_NAME_SIZE];
        static uint8_t hdr[MC_HDR_SIZE] = {'S', 'C', 0x11, 1}, info[MC_INFO_SIZE];
        memcpy(name, kName, sizeof kName);
        SaveFile card{};
        saveFileAdd(&card, "NAME", name, sizeof name);
        saveFileAdd(&card, "HDRS", hdr, sizeof hdr);
        saveFileAdd(&card, "INFO", info, sizeof info);
        if (writeFile(std::string(tmpl) + "/card.qzkcard", card)) dir = tmpl;
    }
    ~Saves() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Saves saves;
    if (saves.dir.empty()) return 0;
    SaveFile slot{};
    for (size_t at = 0; at + 8 <= size;) {
        uint32_t n = leU32(data + at + 4);
        n = uint32_t(std::min<size_t>(n, size - at - 8));
        char tag[5] = {};
        memcpy(tag, data + at, 4);
        if (!saveFileAdd(&slot, tag, data + at + 8, n)) break;
        at += 8 + n;
    }
    if (!writeFile(saves.dir + "/slot0.qzksave", slot)) return 0;
    hostMemcardReset();
    MemCardInit(1);
    MemCardStart();
    // The whole image of slot 0, as a load reads it: the last piece applies the chunks.
    static uint8_t image[MC_IMAGE_SIZE];
    MemCardReadFile(0, kName, image, 2 * 128 + MC_INFO_SIZE, MC_IMAGE_SIZE);
    MemCardSync(0, nullptr, nullptr);
    hostMemcardReset();
    return 0;
}
