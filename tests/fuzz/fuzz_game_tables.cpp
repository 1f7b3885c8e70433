// The disc-table cache file in the cache folder, and the search for the
// tables in a disc file's bytes. A cache of the right size gets its checksum
// mended, so the fuzzer reaches the rows behind it.
#include "fuzz_input.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"

#include <cstring>
#include <vector>

namespace {

const size_t CACHE_BYTES = 28 + FILE_COUNT * 6 + GAME_RANDOM_COUNT * 2 + 8;

void load(const uint8_t* data, size_t size) {
    std::string path = fuzzFile(data, size);
    if (path.empty()) return;
    static GameTables t;
    char why[160];
    if (gameTablesLoad(path.c_str(), 1, &t)) gameTablesCheck(&t, GT_ALL, why, sizeof why);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    load(data, size);
    if (size == CACHE_BYTES) {
        std::vector<uint8_t> mended(data, data + size);
        uint64_t sum = pfsFnv1a(PFS_FNV_BASIS, mended.data(), size - 8);
        for (int i = 0; i < 8; i++) mended[size - 8 + i] = static_cast<uint8_t>(sum >> (8 * i));
        load(mended.data(), size);
    }
    static GameTables found;
    unsigned have = 0;
    gameTablesScan(data, size, &found, &have);
    return 0;
}
