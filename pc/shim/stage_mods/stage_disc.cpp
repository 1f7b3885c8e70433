// The stage packs on the player's disc for the tile export and the tile
// overrides: listed from the file system's index, read as raw sectors by
// position from the image's data handle, or through the layered reader.
#include "pc/stage_disc.h"

#include "pc/cd_host.h"
#include "pc/pfs.h"
#include "pc/stage_export.h"
#include "pc/stage_mod.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

enum { RAW_SECTOR = 2352, RAW_USER = 24, PACKS_LISTED = 1024, USER = 2048 };
const char kFolder[] = "AAA/DAT/Z_STAGE/";

// The name of a pack path without folder and extension.
void baseName(const char* path, char* out, size_t cap, bool lower) {
    const char* base = path + sizeof kFolder - 1;
    size_t n = strcspn(base, ".;");
    snprintf(out, cap, "%.*s", int(n), base);
    if (lower)
        for (char* c = out; *c; c++) *c = char(tolower((unsigned char)*c));
}

const PfsFile* packAt(int64_t lba) {
    const PfsFile* at[8];
    int n = lba >= 0 && lba <= UINT32_MAX ? pfsAtSector(uint32_t(lba), at, 8) : 0;
    for (int i = 0; i < n && i < 8; i++)
        if (strncmp(at[i]->path, kFolder, sizeof kFolder - 1) == 0 && !strchr(at[i]->path + sizeof kFolder - 1, '/'))
            return at[i];
    return nullptr;
}

}  // namespace

int pcStagePack(void*, int i, char* name, size_t cap, int64_t* lba, int64_t* size) {
    static const PfsFile* files[PACKS_LISTED];
    if (i < 0 || i >= PACKS_LISTED) return 0;
    int n = pfsList(kFolder, files, PACKS_LISTED);
    if (i >= n) return 0;
    baseName(files[i]->path, name, cap, false);
    *lba = files[i]->lba;
    *size = files[i]->size;
    return 1;
}

int pcStageRead(void*, int64_t lba, uint8_t* buf) {
    CdHandle* h = pcCdDataHandle();
    if (!h || lba < 0) return 0;
    // The stage export's worker reads here while the main thread reads too:
    // a read at its own place leaves the shared handle's position alone.
    return cdHandleReadAt(h, lba * RAW_SECTOR, buf, RAW_SECTOR) == RAW_SECTOR ? 1 : 0;
}

int pcStageModPack(void*, int64_t lba, char* name, size_t cap) {
    const PfsFile* f = packAt(lba);
    if (!f) return 0;
    baseName(f->path, name, cap, true);
    return 1;
}

// A pack a layer serves (a mod's whole file) gives its own header, as the
// field's reads of it do; any other pack the disc's sector.
int pcStageModHeader(void* ud, int64_t lba, uint8_t* out) {
    const PfsFile* f = packAt(lba);
    if (!f) return 0;
    const int32_t file = pfsNumberOf(f->path);
    if (file >= 0 && pfsReadSectors(file, 0, 1, out, nullptr)) return 1;
    uint8_t raw[RAW_SECTOR];
    if (!pcStageRead(ud, lba, raw)) return 0;
    memcpy(out, raw + RAW_USER, USER);
    return 1;
}

void pcSetupStages(const char* dataDir) {
    static const StageModIo mod = {pcStageModPack, pcStageModHeader, nullptr};
    static const StageExportIo io = {pcStagePack, pcStageRead, nullptr};
    stageModSetup(dataDir, &mod);
    stageExportSetup(dataDir, &io);
}
