// Converted samples kept between runs: the ADPCM of a mod's WAV in a file of
// the cache folder named after the WAV's path, taken again only while the
// WAV's bytes and the program's build are the ones it was made from, and
// only when the file is whole. Anything else converts the WAV again.
#include "pc/audio_mod_internal.h"
#include "pc/cache_file.h"
#include "pc/crash_report.h"
#include "pc/log_channels.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kMagic[8] = {'Q', 'Z', 'K', 'K', 'V', 'A', 'G', 0};
// The info before the ADPCM: the WAV's rate, channels, frames and bytes
// missing at its end, then the sample's frames and loop flag.
enum { INFO = 28, BLOCK = 16, BLOCK_SAMPLES = 28 };
// The most ADPCM a WAV the reader takes can give (2^29 frames), and room.
const size_t kAdpcmMax = 0x14000000;

char gDir[PORT_PATH_MAX];
bool gSaidUnwritable;

// The kept file of the WAV at path, or 0 when there is no folder to keep in.
int keptPath(const char* path, char* out, size_t cap) {
    if (!gDir[0]) return 0;
    char leaf[24];
    snprintf(leaf, sizeof leaf, "%016llx.bin",
             static_cast<unsigned long long>(pfsFnv1a(PFS_FNV_BASIS, path, strlen(path))));
    return portJoin(out, cap, gDir, leaf);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

}  // namespace

void audioModKeepIn(const char* dir) {
    snprintf(gDir, sizeof gDir, "%s", dir && strlen(dir) < sizeof gDir ? dir : "");
    gSaidUnwritable = false;
}

int amSourceOf(const char* path, AmSource* out) {
    char kept[PORT_PATH_MAX];
    struct stat st;
    if (!keptPath(path, kept, sizeof kept) || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    FILE* f = portOpenFileStream(path, nullptr, 0);
    if (!f) return 0;
    uint64_t h = PFS_FNV_BASIS;
    const uint64_t build = programBuildHash();
    uint8_t word[8];
    leSet64(word, build);
    h = pfsFnv1a(h, word, sizeof word);
    // The file is read in pieces, so that a long recording is never held
    // whole only to be named.
    static uint8_t piece[1 << 20];
    uint64_t size = 0;
    for (size_t got; (got = fread(piece, 1, sizeof piece, f)) > 0; size += got) h = pfsFnv1a(h, piece, got);
    const bool ok = !ferror(f);
    fclose(f);
    leSet64(word, size);
    out->key = pfsFnv1a(h, word, sizeof word);
    out->st = st;
    return ok && size == static_cast<uint64_t>(st.st_size);
}

int amKeptTake(const char* path, const AmSource& src, AudioModVag* out, WavInfo* info) {
    char kept[PORT_PATH_MAX];
    std::vector<uint8_t> p;
    uint32_t found = 0;
    if (!keptPath(path, kept, sizeof kept) || !pcDiscCacheReadAll(kept, kMagic, src.key, INFO + kAdpcmMax, &p, &found))
        return 0;
    if (p.size() < INFO + BLOCK || found != 1) return 0;
    const uint32_t rate = leU32(&p[0]), channels = leU32(&p[4]), wavFrames = leU32(&p[8]);
    const uint64_t missing = leU64(&p[12]);
    const uint32_t frames = leU32(&p[20]), loops = leU32(&p[24]);
    const size_t size = p.size() - INFO, most = size / BLOCK * BLOCK_SAMPLES;
    // What the conversion never makes is not taken, whole or not.
    if (size % BLOCK || (channels != 1 && channels != 2) || !rate || !wavFrames || loops > 1 || frames > most ||
        frames + BLOCK_SAMPLES <= most)
        return 0;
    uint8_t* adpcm = static_cast<uint8_t*>(malloc(size));
    if (!adpcm) return 0;
    memcpy(adpcm, &p[INFO], size);
    *info = WavInfo{};
    info->rate = static_cast<int>(rate);
    info->channels = static_cast<int>(channels);
    info->frames = wavFrames;
    info->dataMissing = missing;
    out->adpcm = adpcm;
    out->size = size;
    out->loops = static_cast<int>(loops);
    out->frames = frames;
    return 1;
}

void amKeptPut(const char* path, const AmSource& src, const AudioModVag& vag, const WavInfo& info) {
    char kept[PORT_PATH_MAX];
    struct stat now;
    // A WAV changed while it was converted would be kept under the name of
    // bytes it no longer holds.
    if (!keptPath(path, kept, sizeof kept) || stat(path, &now) != 0 || !sameFile(now, src.st) || vag.size > kAdpcmMax)
        return;
    std::vector<uint8_t> p(INFO + vag.size);
    leSet32(&p[0], static_cast<uint32_t>(info.rate));
    leSet32(&p[4], static_cast<uint32_t>(info.channels));
    leSet32(&p[8], info.frames);
    leSet64(&p[12], info.dataMissing);
    leSet32(&p[20], static_cast<uint32_t>(vag.frames));
    leSet32(&p[24], vag.loops ? 1 : 0);
    memcpy(&p[INFO], vag.adpcm, vag.size);
    char why[PORT_PATH_MAX + 64] = "";
    if ((portMkdirs(gDir) && pcDiscCacheWrite(kept, pcDiscCacheFrame(kMagic, src.key, 1, p), why, sizeof why)) ||
        gSaidUnwritable)
        return;
    gSaidUnwritable = true;
    plogLine(kLogAudio, "cannot keep converted sounds in %s (%s): they are converted again at every start\n", gDir,
             why[0] ? why : strerror(errno));
}
