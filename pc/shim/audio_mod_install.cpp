#include "pc/audio_mod_install.h"

#include "engine/sound.h"
#include "pc/audio_mod.h"
#include "pc/pfs.h"

#include <cstdio>
#include <cstring>

namespace {

enum { FOLDER_MAX = 23 };

// The last folder of a disc path ("SND/WOLF/HEAD.VH" gives "WOLF"); false
// when the path has none or it is longer than a bank name may be.
bool lastFolder(const char* path, char* out) {
    const char* end = path ? strrchr(path, '/') : nullptr;
    if (!end) return false;
    const char* start = end;
    while (start > path && start[-1] != '/') start--;
    size_t n = (size_t)(end - start);
    if (n < 1 || n > FOLDER_MAX) return false;
    memcpy(out, start, n);
    out[n] = 0;
    return true;
}

}  // namespace

int pcAudioModSlotBank(void* user, int slot, char* name, size_t cap) {
    if (slot < 0 || slot >= SOUND_SLOTS || !name) return 0;
    int32_t id = SOUND.banks[slot].id;
    if (id <= 0 || id >= SOUND_BANKS || !SOUND_BANK_FILES[id]) return 0;
    char folder[FOLDER_MAX + 1];
    int n = lastFolder(pfsName(SOUND_BANK_FILES[id]->headFile), folder) ? snprintf(name, cap, "%s", folder)
                                                                       : snprintf(name, cap, "BANK%02X", (unsigned)id);
    return n > 0 && (size_t)n < cap ? 1 : 0;
}

void pcInstallAudioMod() {
    static const AudioModIo io = {pcAudioModSlotBank, nullptr};
    audioModSetup(&io);
}
