#include "pc/audio_mod_install.h"

#include "engine/sound.h"
#include "pc/audio_mod.h"
#include "pc/pfs.h"
#include "pc/port_paths.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

enum { FOLDER_MAX = 23 };

// The last folder of a disc path ("SND/WOLF/HEAD.VH" gives "WOLF"); false
// when the path has none, or it is too long or holds a character that cannot
// stand safely in a folder name of its own ("..", a slash, a blank).
bool lastFolder(const char* path, char* out) {
    const char* end = path ? strrchr(path, '/') : nullptr;
    if (!end) return false;
    const char* start = end;
    while (start > path && start[-1] != '/') start--;
    size_t n = (size_t)(end - start);
    if (n < 1 || n > FOLDER_MAX) return false;
    for (size_t i = 0; i < n; i++)
        if (!isalnum((unsigned char)start[i]) && start[i] != '_' && start[i] != '-') return false;
    memcpy(out, start, n);
    out[n] = 0;
    return true;
}

}  // namespace

int pcAudioBankName(int32_t id, char* name, size_t cap) {
    if (id <= 0 || id >= SOUND_BANKS || !SOUND_BANK_FILES[id] || !name) return 0;
    char folder[FOLDER_MAX + 1];
    int n = lastFolder(pfsName(SOUND_BANK_FILES[id]->headFile), folder) ? snprintf(name, cap, "%s", folder)
                                                                       : snprintf(name, cap, "BANK%02X", (unsigned)id);
    return n > 0 && (size_t)n < cap ? 1 : 0;
}

int pcAudioBankNamed(const char* folder) {
    char name[FOLDER_MAX + 1];
    for (int32_t id = 1; folder && id < SOUND_BANKS; id++)
        if (SOUND_BANK_FILES[id] && pfsName(SOUND_BANK_FILES[id]->headFile) && pcAudioBankName(id, name, sizeof name) &&
            strcasecmp(name, folder) == 0)
            return 1;
    return 0;
}

int pcAudioModSlotBank(void*, int slot, char* name, size_t cap) {
    if (slot < 0 || slot >= SOUND_SLOTS) return 0;
    return pcAudioBankName(SOUND.banks[slot].id, name, cap);
}

void pcInstallAudioMod() {
    static const AudioModIo io = {pcAudioModSlotBank, nullptr};
    audioModSetup(&io);
    char dir[PORT_PATH_MAX];
    audioModKeepIn(portPathIn(PP_CACHE, "audio", dir, sizeof dir) ? dir : nullptr);
}
