// Checked reads of the model archives: an entry's bytes run to the end of the
// cached file that holds it, a sub-entry's to the end of its archive, and a
// fault of the data is logged once per kind.
#include <cstring>

#include "battle/battle_mode/model.h"
#include "engine/file.h"
#include "pc/log_channels.h"
#include "pc/plog.h"

namespace {

bool logged[FAULT_KINDS];

}  // namespace

ModelBytes modelEntry(uint32_t key) {
    const int32_t file = (int32_t)(key >> 16);
    const uint8_t* at = FILE_CACHE.getEntry(key);
    int32_t sectors = 0;
    const uint8_t* data = at ? fileCacheHeld(file, &sectors) : nullptr;
    const size_t size = (size_t)sectors * 2048;
    if (!data || at < data || at >= data + size) return ModelBytes{nullptr, 0};
    return ModelBytes{at, (size_t)(data + size - at)};
}

ModelBytes modelSubEntry(ModelBytes archive, int32_t index) {
    if (!archive.data || index < 0 || (uint64_t)index * 4 + 4 > archive.size) return ModelBytes{nullptr, 0};
    uint32_t offset;
    memcpy(&offset, archive.data + (size_t)index * 4, 4);
    if (offset >= archive.size) return ModelBytes{nullptr, 0};
    return ModelBytes{archive.data + offset, archive.size - offset};
}

void modelFault(int32_t kind, const char* what) {
    if (kind < 0 || kind >= FAULT_KINDS || logged[kind]) return;
    logged[kind] = true;
    plogLine(kLogModels, "models: %s; a neutral default is used (further faults of this kind are not logged)\n", what);
}
