// Engine numbers mapped to disc paths, and the layered lookup that decides
// where each engine file's bytes come from.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pc/pfs.h"
#include "pc/file_limits.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/mods.h"
#include "pc/port_paths.h"

namespace {

// Decides for each engine file number whether its bytes come from memory or from the disc. pfsInit
// ties numbers to path names through the disc's locate callback and the sector index; pfsResolve
// then asks the text layer, the mods' raw files and the generated files in a fixed order. A null
// result means that the caller reads the disc itself. Numbers from gVirtualBase upwards belong to
// files that exist only in memory. The maps, caches and hooks are globals without locks, and
// pfsInit has to run before names, raw overrides or virtual files can work.
enum { kMaxName = 99 };

// The cached answer for one file number: which mod supplies it and the bytes read. The two logged
// fields keep repeated lookups from writing the same line again.
struct RawSlot {
    bool init = false;
    double checked = 0;
    int mod = -1;
    // Together with mod, these tell whether the file on the host has changed since bytes was read.
    int64_t mtime = 0, size = 0;
    std::vector<uint8_t> bytes;
    int loggedMod = -1;
    bool loggedClash = false;
};

struct GenFile {
    int32_t file = -1;
    std::vector<uint8_t> bytes;  // empty: free for reuse
    bool loggedClash = false;
};

struct NumberMap {
    TdDisc disc{};
    int32_t count = 0;
    // Indexed by file number, without the "AAA/" prefix. An empty string means the number has no
    // single known path.
    std::vector<std::string> names;
    std::vector<RawSlot> raw;
    int named = 0;
};

NumberMap gMap;
// The first number after the disc's own files; entry i of gVirtual has the number gVirtualBase +
// i.
int32_t gVirtualBase = 0;
std::vector<std::vector<uint8_t>> gVirtual;
std::vector<GenFile> gGen;
PfsTextLayerFn gText = nullptr;
PfsImageClaimFn gImageClaim = nullptr;
PfsPostReadFn gPostRead = nullptr;

const PfsModAccess kRegistry = {modsCount, modsNameOf, modsHotReload, assetModFile};
const PfsModAccess* gMods = &kRegistry;

const char* nameOr(int32_t f) {
    const char* n = pfsName(f);
    return n ? n : "?";
}

const char* modName(int mod) {
    const char* n = gMods->nameOf ? gMods->nameOf(mod) : nullptr;
    return n ? n : "?";
}

GenFile* generatedFor(int32_t f) {
    for (GenFile& g : gGen)
        if (g.file == f && !g.bytes.empty()) return &g;
    return nullptr;
}

// A mod's file in the disc's form as the game takes it: 1 with its bytes,
// else 0 with why (left empty where no file is there to refuse).
int rawRead(const char* path, uint8_t** bytes, size_t* len, char* why, size_t cap) {
    // An empty why tells the caller that there is no regular file here, which is not worth a log
    // line; a filled one is a refusal.
    why[0] = 0;
    struct stat st{};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (st.st_size <= 0) {
        snprintf(why, cap, "empty file");
        return 0;
    }
    char reason[160];
    if (fileReadWhole(path, FILE_DISC_FORM, bytes, len, reason, sizeof reason) <= 0) {
        snprintf(why, cap, "%s", errno == EFBIG ? reason : "cannot read it");
        return 0;
    }
    return 1;
}

// Refreshes the slot of one file. f must be in range, since it indexes names directly.
void scanRaw(int32_t f, RawSlot& slot) {
    slot.init = true;
    slot.checked = modsReloadClock();
    const std::string& n = gMap.names[(size_t)f];
    if (n.empty()) return;
    int mods = gMods->count ? gMods->count() : 0;
    // Later mods win: with three, 2 is tried first, then 1, then 0. A refused file does not end
    // the search, so a lower mod can still supply it.
    for (int mod = mods - 1; mod >= 0; mod--) {
        char path[1200];
        if (!gMods->modFile || !gMods->modFile(mod, "files", n.c_str(), path, sizeof path)) continue;
        struct stat st{};
        if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Same mod, time and size: the bytes already held are kept and the file is not read again.
        if (st.st_size > 0 && slot.mod == mod && slot.mtime == (int64_t)st.st_mtime && slot.size == (int64_t)st.st_size)
            return;
        uint8_t* read = nullptr;
        size_t len = 0;
        char why[160];
        if (!rawRead(path, &read, &len, why, sizeof why)) {
            if (why[0]) plogLine(kLogFiles, "%s rejected: %s\n", path, why);
            continue;
        }
        slot.bytes.assign(read, read + len);
        free(read);
        slot.mod = mod;
        slot.mtime = (int64_t)st.st_mtime;
        slot.size = (int64_t)st.st_size;
        if (mod != slot.loggedMod) {
            plogLine(kLogFiles, "override %s from mods/%s\n", n.c_str(), modName(mod));
            slot.loggedMod = mod;
        }
        return;
    }
    // No mod has a usable file. Dropping the old bytes lets a removed override fall back to the
    // other layers.
    slot.mod = -1;
    slot.bytes.clear();
}

}  // namespace

// Keeps the pointer, not a copy, so the struct must outlive its use. Null restores the built-in
// registry.
void pfsSetModAccess(const PfsModAccess* access) { gMods = access ? access : &kRegistry; }

// Runs the same test as scanRaw and throws the bytes away, so its answer matches what a scan would
// accept.
int pfsModFileTakes(const char* path, const char*, char* why, size_t cap) {
    uint8_t* bytes = nullptr;
    size_t len = 0;
    char reason[160];
    const int took = rawRead(path, &bytes, &len, reason, sizeof reason);
    free(bytes);
    if (!took && why && cap) snprintf(why, cap, "%s", reason[0] ? reason : "no plain file");
    return took;
}

int pfsInit(const TdDisc* disc, int32_t count) {
    gMap = NumberMap{};
    // Virtual numbers start at count, so a different count would make the numbers already given
    // out wrong. With the same count the virtual files survive a new init.
    if (count > 0 && count != gVirtualBase) {
        pfsClearVirtualFiles();
        gVirtualBase = count;
    }
    if (!disc || !disc->readSector || !disc->locate || count <= 0) return -1;
    // An index that is already open is reused as it is; to change discs, close it first.
    if (!pfsDiscIsOpen() && pfsDiscOpen(disc) != 0) return -1;
    gMap.disc = *disc;
    gMap.count = count;
    gMap.names.resize((size_t)count);
    gMap.raw.resize((size_t)count);
    for (int32_t f = 0; f < count; f++) {
        int32_t sector = 0, sectors = 0;
        if (!disc->locate(disc->ctx, f, &sector, &sectors) || sector <= 0 || sectors <= 0) continue;
        const PfsFile* at[8];
        int n = pfsAtSector((uint32_t)sector, at, 8);
        // With no file at the sector, or more than the eight that fit in at, the number stays
        // unnamed.
        if (n == 0 || n > 8) continue;
        bool same = true;
        // Different paths can start at one sector. Then the number could mean either, so it gets
        // no name.
        for (int i = 1; i < n; i++) same = same && strcmp(at[i]->path, at[0]->path) == 0;
        if (!same) continue;
        const char* p = strncmp(at[0]->path, "AAA/", 4) == 0 ? at[0]->path + 4 : at[0]->path;
        gMap.names[(size_t)f].assign(p, strnlen(p, kMaxName));
        gMap.named++;
    }
    return 0;
}

const char* pfsName(int32_t file) {
    if (file < 0 || file >= gMap.count || gMap.names[(size_t)file].empty()) return nullptr;
    return gMap.names[(size_t)file].c_str();
}

// Accepts the path with or without "AAA/". If several numbers share a path, the lowest is
// returned.
int32_t pfsNumberOf(const char* path) {
    if (!path) return -1;
    if (strncmp(path, "AAA/", 4) == 0) path += 4;
    for (int32_t f = 0; f < gMap.count; f++)
        if (gMap.names[(size_t)f] == path) return f;
    return -1;
}

int pfsFileCount() { return gMap.named; }

int32_t pfsVirtualBase() { return gVirtualBase; }
int32_t pfsVirtualCount() { return (int32_t)gVirtual.size(); }
int pfsIsVirtual(int32_t file) {
    return gVirtualBase > 0 && file >= gVirtualBase && file < gVirtualBase + (int32_t)gVirtual.size();
}

// Copies the bytes and returns the next free number: with base 1000 and two files present, 1002.
// Returns -1 before a base is set, for empty input, or past 65535.
int32_t pfsAddVirtualFile(const uint8_t* bytes, int32_t len) {
    if (!bytes || len <= 0 || gVirtualBase <= 0) return -1;
    int32_t number = gVirtualBase + (int32_t)gVirtual.size();
    if (number > 65535) return -1;
    gVirtual.emplace_back(bytes, bytes + len);
    return number;
}

// The base stays, so the next file added gets the first virtual number again.
void pfsClearVirtualFiles() { gVirtual.clear(); }

// Copies bytes as the generated form of file, replacing an earlier one. Null or empty input
// removes it.
void pfsSetGenerated(int32_t file, const uint8_t* bytes, int32_t len) {
    GenFile* g = nullptr;
    for (GenFile& e : gGen)
        if (e.file == file && !e.bytes.empty()) g = &e;
    if (!bytes || len <= 0) {
        if (g) *g = GenFile{};
        return;
    }
    if (!g) {
        // Reuses the first emptied entry before growing the list.
        for (GenFile& e : gGen)
            if (e.bytes.empty() && !g) g = &e;
        if (!g) g = &gGen.emplace_back();
    }
    g->file = file;
    g->bytes.assign(bytes, bytes + len);
    g->loggedClash = false;
}

void pfsSetLayers(PfsTextLayerFn text, PfsImageClaimFn imageClaim) {
    gText = text;
    gImageClaim = imageClaim;
}

void pfsSetPostRead(PfsPostReadFn hook) { gPostRead = hook; }

// The order is virtual, text, raw, generated, disc. The returned bytes stay owned by their layer;
// a later reload or replacement may invalidate them, so they should not be kept.
const uint8_t* pfsResolve(int32_t file, int32_t* len, int refresh, int* source) {
    int src = PFS_SRC_DISC;
    const uint8_t* out = nullptr;
    int32_t outLen = 0;
    bool reload = refresh && gMods->hotReload && gMods->hotReload();
    if (pfsIsVirtual(file)) {
        const std::vector<uint8_t>& v = gVirtual[(size_t)(file - gVirtualBase)];
        out = v.data();
        outLen = (int32_t)v.size();
        src = PFS_SRC_GEN;
    } else {
        int32_t tLen = 0;
        const uint8_t* t = gText ? gText(file, &tLen, reload ? 1 : 0) : nullptr;
        RawSlot* slot = nullptr;
        if (file >= 0 && file < gMap.count && gMods->count && gMods->count() > 0) {
            slot = &gMap.raw[(size_t)file];
            // The first lookup of a file scans the mods regardless of refresh. After that a scan
            // needs hot reload on and modsReloadDue to agree.
            if (!slot->init || (reload && modsReloadDue(slot->checked))) scanRaw(file, *slot);
            if (slot->mod < 0) slot = nullptr;
        }
        GenFile* gen = generatedFor(file);
        if (slot && t) {
            if (!slot->loggedClash)
                plogLine(kLogFiles, "%s from mods/%s ignored: the text layer handles this file\n", nameOr(file),
                         modName(slot->mod));
            slot->loggedClash = true;
            out = t, outLen = tLen, src = PFS_SRC_TEXT;
        } else if (slot && gImageClaim && gImageClaim(file)) {
            // The mod's file is set aside and out stays null, so the caller reads the disc.
            if (!slot->loggedClash)
                plogLine(kLogFiles, "%s from mods/%s ignored: the image layer substitutes images in this file\n",
                         nameOr(file), modName(slot->mod));
            slot->loggedClash = true;
        } else if (slot) {
            if (gen && !gen->loggedClash) {
                plogLine(kLogFiles,
                         "%s from mods/%s replaces the file, so the content mods' additions to it are not served\n",
                         nameOr(file), modName(slot->mod));
                gen->loggedClash = true;
            }
            out = slot->bytes.data(), outLen = (int32_t)slot->bytes.size(), src = PFS_SRC_RAW;
        } else if (t) {
            out = t, outLen = tLen, src = PFS_SRC_TEXT;
        } else if (gen) {
            out = gen->bytes.data(), outLen = (int32_t)gen->bytes.size(), src = PFS_SRC_GEN;
        }
    }
    if (len) *len = out ? outLen : 0;
    if (source) *source = out ? src : PFS_SRC_DISC;
    return out;
}

// Returns 0, with source untouched, when the caller must read the disc. Otherwise it returns 1,
// even for a call without a buffer that only asks for the source.
int pfsReadSectors(int32_t file, int32_t offset, int32_t count, uint8_t* buf, int* source) {
    int32_t len = 0;
    int src = PFS_SRC_DISC;
    const uint8_t* bytes = pfsResolve(file, &len, 0, &src);
    if (!bytes) return 0;
    if (source) *source = src;
    if (count <= 0 || !buf) return 1;
    // In 64 bits, since a large sector count times 2048 overflows 32.
    int64_t want = (int64_t)count * 2048;
    int64_t from = (int64_t)(offset < 0 ? 0 : offset) * 2048;
    int64_t have = from < len ? len - from : 0;
    if (have > want) have = want;
    if (have > 0) memcpy(buf, bytes + from, (size_t)have);
    // Zeroes what lies past the file's end: for 5000 bytes, offset 2 and count 2, 904 bytes are
    // copied and 3192 cleared.
    memset(buf + have, 0, (size_t)(want - have));
    return 1;
}

void pfsPostRead(int32_t file, int32_t offset, int32_t count, uint8_t* buf, int source) {
    if (gPostRead && buf && count > 0) gPostRead(file, offset, count, buf, source);
}

int pfsTraceEnabled() { return plogOn(kLogFiles, PLOG_TRACE) ? 1 : 0; }

void pfsTrace(int32_t file, int32_t offset, int32_t count, int source) {
    // Indexed by the source value, so the order must match the PFS_SRC numbers.
    static const char* const kNames[] = {"disc", "text", "raw", "generated"};
    const char* s = source >= 0 && source <= 3 ? kNames[source] : "?";
    plogLine(kLogFiles, "read %d %s off=%d sectors=%d src=%s\n", file, nameOr(file), offset, count, s);
}

// Drops the file data, the map and the index; the hooks and the mod access stay set.
void pfsShutdown() {
    gGen.clear();
    gVirtual.clear();
    gVirtualBase = 0;
    gMap = NumberMap{};
    pfsDiscClose();
}
