// The disc access of the start-time exporters: a copy of the disc index taken
// when a run begins, raw sectors read by position through the image the game
// has open (never opened again by its path, which may name another file or
// none by now), whole engine files for the model and audio exporters, the
// sound banks and the movies.
#include "pc/disc_exports.h"

#include "engine/sound.h"
#include "pc/audio_export.h"
#include "pc/audio_mod_install.h"
#include "pc/cd_host.h"
#include "pc/card_export.h"
#include "pc/menu_export.h"
#include "pc/model_bake.h"
#include "pc/model_export.h"
#include "pc/partner_export.h"
#include "pc/pfs.h"
#include "pc/raw_export.h"
#include "pc/stage_disc.h"
#include "pc/video_export.h"
#include "pc/video_mod.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Gives the exporters their access to the disc: callbacks that list files, read sectors or load
// whole files, and setup functions that bundle those callbacks into each exporter's table. The
// file list is a snapshot shared through gDiscExports; pcRawList takes it at index 0 and serves
// later indexes from it until pcRawAfter or the next index 0 drops it. The same struct holds the
// last engine file loaded by pcExportDiscFile. Sound and movie lookups go straight to the disc
// index instead.
struct {
    PfsFile* files;
    int count;
    uint8_t* file;
} gDiscExports;

// Pointer and count are cleared together, so a second call does no harm and pcRawList finds no
// entries until index 0 is asked for again.
void dropList() {
    free(gDiscExports.files);
    gDiscExports.files = nullptr;
    gDiscExports.count = 0;
}

}  // namespace

// Returns 1 with entry i, or 0 past the end. A caller must start at index 0, or it sees an old
// list or none.
int pcRawList(void*, int i, char* path, int cap, int32_t* lba, int32_t* size) {
    if (i == 0) {
        dropList();
        // The first pfsList call only asks for the count, the second fills the pointers. If an
        // allocation fails the count stays 0 and the disc looks empty.
        const int n = pfsList(nullptr, nullptr, 0);
        const PfsFile** refs = n > 0 ? (const PfsFile**)calloc((size_t)n, sizeof *refs) : nullptr;
        gDiscExports.files = refs ? (PfsFile*)calloc((size_t)n, sizeof *gDiscExports.files) : nullptr;
        if (gDiscExports.files) {
            gDiscExports.count = pfsList(nullptr, refs, n);
            // Keeps the copy loop within the n slots allocated, whatever the second call reports.
            if (gDiscExports.count > n) gDiscExports.count = n;
            for (int k = 0; k < gDiscExports.count; k++) gDiscExports.files[k] = *refs[k];
        }
        free(refs);
    }
    if (i < 0 || i >= gDiscExports.count || !path || cap <= 0) return 0;
    snprintf(path, (size_t)cap, "%s", gDiscExports.files[i].path);
    if (lba) *lba = (int32_t)gDiscExports.files[i].lba;
    // Sizes above INT32_MAX are capped, since a plain cast could turn them negative.
    if (size) *size = gDiscExports.files[i].size > INT32_MAX ? INT32_MAX : (int32_t)gDiscExports.files[i].size;
    return 1;
}

int pcRawRead(void* ud, int32_t lba, uint8_t frame[2352]) { return pcStageRead(ud, lba, frame); }

void pcRawAfter() { dropList(); }

void pcSetupRaw(const char* dataDir) {
    if (!dataDir) return;
    const RawExportIo io = {pcRawList, pcRawRead, nullptr};
    rawExportSetup(dataDir, &io);
}

void pcSetupMenus(const char* dataDir) {
    if (!dataDir) return;
    const MenuExportIo io = {pcRawList, pcRawRead, nullptr};
    menuExportSetup(dataDir, &io);
}

// Fails when the path does not fit, because a cut path could name another file. A ten-character
// name makes 14 characters and needs a cap of at least 15 for the terminator.
int pcDiscFileName(void*, int32_t file, char* path, int cap) {
    const char* name = pfsName(file);
    if (!name || !path || cap <= 0) return 0;
    return snprintf(path, (size_t)cap, "AAA/%s", name) < cap ? 1 : 0;
}

void pcSetupStageObjects(const char* dataDir) {
    if (!dataDir) return;
    const StageObjIo io = {{pcRawList, pcRawRead, nullptr}, pcDiscFileName};
    stageObjExportSetup(dataDir, &io);
}

// The table may be a local because cardExportSetup copies it. A null folder leaves any earlier
// setup as it was.
void pcSetupCards(const char* dataDir) {
    if (!dataDir) return;
    const MenuExportIo io = {pcRawList, pcRawRead, nullptr};
    cardExportSetup(dataDir, &io);
}

void pcSetupSprites(const char* dataDir) {
    if (!dataDir) return;
    const MenuExportIo io = {pcRawList, pcRawRead, nullptr};
    spriteExportSetup(dataDir, &io);
}

void pcSetupPartners(const char* dataDir) {
    if (!dataDir) return;
    const RawExportIo io = {pcRawList, pcRawRead, nullptr};
    partnerExportSetup(dataDir, &io);
}

// The buffer stays owned here and is freed by the next call, so a caller must neither free it nor
// keep it across two reads.
const uint8_t* pcExportDiscFile(void*, int32_t file, int32_t* outLen) {
    free(gDiscExports.file);
    int32_t len = 0;
    gDiscExports.file = pcCdReadDiscFile(file, &len);
    if (outLen) *outLen = gDiscExports.file ? len : 0;
    return gDiscExports.file;
}

void pcSetupModels(const char* dataDir) {
    static const ModelExportIo io = {pcExportDiscFile, nullptr, pcDiscFileName};
    modelExportSetup(dataDir, &io);
}

// Reads through pcExportDiscFile, so a build replaces the engine file held from before.
int pcModelOriginal(void*, int fighter, ModelExportOut* out, char* err, size_t cap) {
    static const ModelExportIo io = {pcExportDiscFile, nullptr, pcDiscFileName};
    return modelExportBuild(&io, fighter, 0.001, out, err, cap);
}

void pcInstallModelOriginals() {
    static const ModelOriginals orig = {pcModelOriginal, nullptr};
    modelsSetOriginals(&orig);
}

// Entry i describes bank i + 1, so bank 0 is never offered. A bank without a name still returns 1,
// which sets it apart from the end of the table.
int pcAudioBank(void*, int i, AudioExportBank* out) {
    const int id = i + 1;
    if (!out || i < 0 || id >= SOUND_BANKS || !SOUND_BANK_FILES[id]) return 0;
    const SoundFiles& f = *SOUND_BANK_FILES[id];
    *out = AudioExportBank{};
    out->id = id;
    // A bank whose files this disc does not hold is offered without a name,
    // which leaves it out of the export rather than failing it.
    if (!pfsName(f.headFile) || !pfsName(f.bodyFile) || !pcAudioBankName(id, out->name, sizeof out->name))
        out->name[0] = 0;
    out->headFile = f.headFile;
    out->bodyFile = f.bodyFile;
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    out->vhIndex = f.vhIndex & 0xFFFF;
    out->bodyIndex = f.bodyEntry & 0xFFFF;
    // The list ends at its first zero entry or at AUDIO_SEPS_MAX; a null list gives none.
    for (int k = 0; f.seps && k < AUDIO_SEPS_MAX && f.seps[k]; k++) out->seps[out->sepCount++] = f.seps[k] & 0xFFFF;
    return 1;
}

// Unlike pcExportDiscFile, this hands the caller a malloc'd buffer to free. The outputs are set
// only on success.
int pcAudioFile(void*, int32_t file, uint8_t** bytes, int32_t* len) {
    char path[128];
    if (!bytes || !len || !pcDiscFileName(nullptr, file, path, sizeof path)) return 0;
    const PfsFile* f = pfsFindPath(path);
    if (!f || !f->size || f->size > INT32_MAX) return 0;
    // Rounds up to whole sectors: 5000 bytes take 3, so 6144 are allocated while the length
    // reported stays 5000.
    const uint32_t sectors = (f->size + 2047) / 2048;
    uint8_t* buf = (uint8_t*)malloc(size_t(sectors) * 2048);
    uint8_t raw[2352];
    // A failed malloc skips the loop and is caught by the check after it.
    for (uint32_t s = 0; buf && s < sectors; s++) {
        if (!pcStageRead(nullptr, int64_t(f->lba) + s, raw)) {
            free(buf);
            return 0;
        }
        // The 2048 data bytes of a raw frame follow 24 bytes of sync, header and subheader.
        memcpy(buf + size_t(s) * 2048, raw + 24, 2048);
    }
    if (!buf) return 0;
    *bytes = buf;
    *len = int32_t(f->size);
    return 1;
}

void pcSetupAudio(const char* dataDir) {
    static const AudioExportIo io = {pcAudioBank, pcAudioFile, nullptr, pcDiscFileName};
    audioExportSetup(dataDir, &io);
}

// Either output may be null; pcVideoModLba uses this to ask for the start alone.
int pcVideoMovie(void*, const char* name, int32_t* lba, int32_t* sectors) {
    char path[64];
    if (!name || snprintf(path, sizeof path, "AAA/STR/%s.STR", name) >= int(sizeof path)) return 0;
    const PfsFile* f = pfsFindPath(path);
    if (!f || !f->size || f->lba > INT32_MAX) return 0;
    if (lba) *lba = int32_t(f->lba);
    // The sum is made in 64 bits so that a size close to the 32-bit limit does not wrap to a tiny
    // sector count.
    if (sectors) *sectors = int32_t((uint64_t(f->size) + 2047) / 2048);
    return 1;
}

int pcVideoModLba(void* ud, const char* name, int32_t* lba) { return pcVideoMovie(ud, name, lba, nullptr); }

void pcInstallVideoMod() {
    static const VideoModIo io = {pcVideoModLba, nullptr};
    // The lookup is set up before the CD host receives the hooks, so they have it from their first
    // use.
    videoModSetup(&io);
    pcCdSetVideoMod(videoModHooks());
}

void pcSetupVideos(const char* dataDir) {
    static const VideoExportIo io = {pcVideoMovie, pcRawRead, nullptr};
    videoExportSetup(dataDir, &io);
}
