// The ISO 9660 index of the disc image: every file's path, first sector and
// size, sorted by path and by sector. Built once from the primary volume
// descriptor, the little-endian path table and the directories.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pfs.h"
#include "shared/le_bytes.h"

namespace {

// Turns a sector-reading callback into a searchable list of files. pfsDiscOpen stores the
// callback, then builds through the same pfsDiscRead that callers use later: sector 16 leads to
// the path table, its entries give the directories' paths, and the records in each directory give
// the files. The result lives in the single gIx, which pfsDiscClose replaces whole, so the lookups
// find nothing while it is closed. The PfsFile pointers they hand out point into that index and
// die with it.
enum {
    kMaxPathTable = 1048576,
    kMaxDepth = 17,
    kMaxDirPath = 199,
    kMaxDirName = 39,
    kMaxFileName = 59,
    kMaxNameNoPrefix = 99,
    // A directory is read whole; no real disc needs one this large.
    kMaxDirBytes = 4 * 1024 * 1024,
};

struct Index {
    bool open = false;
    TdDisc disc{};
    uint8_t pvd[2048]{};
    std::vector<uint8_t> pathTable;
    std::vector<PfsFile> files;
    // Both hold positions in files, not copies, so files must not be reordered or changed in size
    // once these are filled.
    std::vector<int> byPath, bySector;
};
Index gIx;


struct DirEntry {
    uint32_t extent;
    uint16_t parent;
    char name[kMaxDirName + 1];
};

// The directory's path with its final "/" ("" for the root); false when its
// chain is broken, too deep or too long.
bool dirPath(const std::vector<DirEntry>& dirs, size_t index, std::string* out) {
    std::vector<size_t> chain;
    size_t at = index;
    while (at != 0) {
        // A damaged chain can loop without reaching the root; this limit ends the walk.
        if (chain.size() > kMaxDepth) return false;
        chain.push_back(at);
        uint16_t p = dirs[at].parent;
        // Parent numbers count from 1: 1 is the root at index 0, and 0 names no directory.
        if (p == 0 || p > dirs.size()) return false;
        at = p - 1u;
    }
    if (chain.size() > kMaxDepth) return false;
    std::string path;
    // The chain was gathered from the directory up to the root, so it is joined from its end to
    // put the outermost name first.
    for (size_t i = chain.size(); i-- > 0;) {
        path += dirs[chain[i]].name;
        path += '/';
    }
    if (path.size() > kMaxDirPath) return false;
    *out = path;
    return true;
}

void addFile(const std::string& dir, const uint8_t* rec, uint8_t len) {
    uint8_t nameLen = rec[32];
    if (33u + nameLen > len) return;  // the name would run past its record
    const char* name = (const char*)rec + 33;
    // The name stops before its version mark: "DATA.BIN;1" gives n = 8 and is stored as
    // "DATA.BIN".
    size_t n = 0;
    while (n < nameLen && n < kMaxFileName && name[n] != ';') n++;
    if (n == 0) return;
    std::string path = dir + std::string(name, n);
    // The length limit counts the name without a leading "AAA/", the form pfsInit keeps. A longer
    // name is left out, not cut.
    const char* rest = path.compare(0, 4, "AAA/") == 0 ? path.c_str() + 4 : path.c_str();
    if (strlen(rest) > kMaxNameNoPrefix) return;
    PfsFile f{};
    snprintf(f.path, sizeof f.path, "%s", path.c_str());
    f.lba = leU32(rec + 2);
    f.size = leU32(rec + 10);
    gIx.files.push_back(f);
}

// Adds the files of one directory. One that cannot be read, or has an unusable size, adds none and
// does not fail the build.
void walkDirectory(const std::string& path, uint32_t extent) {
    uint8_t* first = pfsDiscRead(extent, 2048);
    if (!first) return;
    // The first record describes the directory itself, so its size field tells how much to read in
    // the second pass.
    uint32_t size = first[0] >= 34 ? leU32(first + 10) : 0;
    free(first);
    if (size == 0 || size > kMaxDirBytes) return;
    uint8_t* d = pfsDiscRead(extent, size);
    if (!d) return;
    uint32_t pos = 0;
    while (pos < size) {
        uint8_t len = d[pos];
        if (len == 0) {
            // A zero length marks the unused tail of a sector: from pos 2000 the walk goes on at
            // 2048.
            pos = (pos / 2048 + 1) * 2048;
            continue;
        }
        if (len < 34 || pos + len > size) break;
        // Records never cross a sector; one that does is damage, and the
        // next sector starts afresh.
        if (pos % 2048 + len > 2048) {
            pos = (pos / 2048 + 1) * 2048;
            continue;
        }
        // Flag value 2 marks a directory. Those are skipped here because buildIndex walks every
        // directory from the path table.
        if (!(d[pos + 25] & 2)) addFile(path, d + pos, len);
        pos += len;
    }
    free(d);
}

bool buildIndex() {
    uint8_t* pvd = pfsDiscRead(16, 2048);
    if (!pvd) return false;
    memcpy(gIx.pvd, pvd, 2048);
    free(pvd);
    if (memcmp(gIx.pvd + 1, "CD001", 5) != 0) return false;
    uint32_t ptSize = leU32(gIx.pvd + 132);
    if (ptSize < 1 || ptSize > kMaxPathTable) return false;
    uint8_t* pt = pfsDiscRead(leU32(gIx.pvd + 140), ptSize);
    if (!pt) return false;
    gIx.pathTable.assign(pt, pt + ptSize);
    free(pt);

    std::vector<DirEntry> dirs;
    dirs.reserve(64);
    // A record whose name would run past the table ends it: what follows
    // cannot be told from damage.
    size_t pos = 0;
    while (pos + 8 <= ptSize) {
        const uint8_t* r = &gIx.pathTable[pos];
        uint8_t nameLen = r[0];
        if (nameLen == 0 || nameLen > ptSize - pos - 8) break;
        DirEntry e{};
        e.extent = leU32(r + 2);
        e.parent = leU16(r + 6);
        // The entry starts zeroed and at most 39 bytes are copied, so the name keeps its final
        // zero.
        memcpy(e.name, r + 8, std::min<size_t>(nameLen, kMaxDirName));
        dirs.push_back(e);
        // Names are padded to an even length: one of 5 bytes takes 8 + 6 = 14 bytes in all.
        pos += 8 + ((nameLen + 1u) & ~1u);
    }
    gIx.files.reserve(256);
    for (size_t i = 0; i < dirs.size(); i++) {
        std::string path;
        if (i == 0) path.clear();
        else if (!dirPath(dirs, i, &path)) continue;
        walkDirectory(path, dirs[i].extent);
    }
    size_t n = gIx.files.size();
    gIx.byPath.resize(n);
    gIx.bySector.resize(n);
    for (size_t i = 0; i < n; i++) gIx.byPath[i] = gIx.bySector[i] = (int)i;
    const std::vector<PfsFile>& f = gIx.files;
    std::sort(gIx.byPath.begin(), gIx.byPath.end(), [&](int a, int b) { return strcmp(f[a].path, f[b].path) < 0; });
    // Walk order is mostly sector order already; sorting by path first makes
    // the sector sort a stable one by sector alone.
    gIx.bySector = gIx.byPath;
    std::stable_sort(gIx.bySector.begin(), gIx.bySector.end(), [&](int a, int b) { return f[a].lba < f[b].lba; });
    return true;
}

}  // namespace

// Takes the running hash as h, so several blocks can be hashed as one by passing each result to
// the next call.
uint64_t pfsFnv1a(uint64_t h, const void* data, size_t len) {
    const uint8_t* p = (const uint8_t*)data;
    for (size_t i = 0; i < len; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

int pfsDiscOpen(const TdDisc* disc) {
    // Closing first means a failed open leaves no index behind, not the previous disc's.
    pfsDiscClose();
    if (!disc || !disc->readSector) return -1;
    gIx.disc = *disc;
    gIx.open = true;  // lets pfsDiscRead serve the build
    if (!buildIndex()) {
        pfsDiscClose();
        return -1;
    }
    return 0;
}

void pfsDiscClose() {
    gIx = Index{};
}

int pfsDiscIsOpen() { return gIx.open ? 1 : 0; }

// Rounds up to whole sectors: 2048 gives 1 and 2049 gives 2. Length 0 still counts as 1. The sum
// is 64-bit so that lengths near the 32-bit limit do not wrap.
uint32_t pfsDiscSectors(uint32_t length) { return length ? (uint32_t)(((uint64_t)length + 2047) / 2048) : 1; }

// Writes whole sectors, so buf needs pfsDiscSectors(length) * 2048 bytes, not just length. On
// failure the sectors before the bad one are already written.
int pfsDiscReadInto(uint32_t sector, uint32_t length, uint8_t* buf) {
    if (!gIx.open || !gIx.disc.readSector || !buf) return 0;
    const uint32_t sectors = pfsDiscSectors(length);
    for (uint32_t i = 0; i < sectors; i++)
        if (!gIx.disc.readSector(gIx.disc.ctx, (int32_t)(sector + i), buf + (size_t)i * 2048)) return 0;
    return 1;
}

// The caller frees the result. It is null when the disc is closed, memory runs out or a sector
// fails.
uint8_t* pfsDiscRead(uint32_t sector, uint32_t length) {
    if (!gIx.open || !gIx.disc.readSector) return nullptr;
    uint8_t* buf = (uint8_t*)malloc((size_t)pfsDiscSectors(length) * 2048);
    if (buf && !pfsDiscReadInto(sector, length, buf)) {
        free(buf);
        return nullptr;
    }
    return buf;
}

uint64_t pfsDiscHash(int withPathTable) {
    if (!gIx.open) return PFS_FNV_BASIS;
    uint64_t h = pfsFnv1a(PFS_FNV_BASIS, gIx.pvd, sizeof gIx.pvd);
    if (withPathTable) h = pfsFnv1a(h, gIx.pathTable.data(), gIx.pathTable.size());
    return h;
}

// Binary search over byPath, which must be sorted by the same strcmp. The match is exact,
// including case and any "AAA/" prefix.
const PfsFile* pfsFindPath(const char* path) {
    if (!gIx.open || !path) return nullptr;
    const std::vector<PfsFile>& f = gIx.files;
    auto it = std::lower_bound(gIx.byPath.begin(), gIx.byPath.end(), path,
                               [&](int a, const char* p) { return strcmp(f[a].path, p) < 0; });
    if (it == gIx.byPath.end() || strcmp(f[*it].path, path) != 0) return nullptr;
    return &f[*it];
}

// Returns the number of matches even beyond room, so a first call with a null out gives the size
// to allocate. The order is that of the directory walk.
int pfsList(const char* prefix, const PfsFile** out, int room) {
    if (!gIx.open) return 0;
    size_t plen = prefix ? strlen(prefix) : 0;
    int count = 0;
    for (const PfsFile& f : gIx.files) {
        if (plen && strncmp(f.path, prefix, plen) != 0) continue;
        if (out && count < room) out[count] = &f;
        count++;
    }
    return count;
}

// Finds the first entry of the sector, then follows the run of equal ones, in path order. The
// count may exceed room; only the first room entries are written.
int pfsAtSector(uint32_t lba, const PfsFile** out, int room) {
    if (!gIx.open) return 0;
    const std::vector<PfsFile>& f = gIx.files;
    auto lo = std::lower_bound(gIx.bySector.begin(), gIx.bySector.end(), lba,
                               [&](int a, uint32_t s) { return f[a].lba < s; });
    int count = 0;
    for (auto it = lo; it != gIx.bySector.end() && f[*it].lba == lba; it++, count++)
        if (out && count < room) out[count] = &f[*it];
    return count;
}
