// Finds the game's data tables on the player's disc by their descriptions:
// one pass over the boot file and every other file per call, every telling
// value and property checked, two places refused, the place cached per disc.
#include "pc/disc_finder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file.h"
#include "pc/crash_report.h"
#include "pc/data_report.h"
#include "pc/game_tables.h"
#include "pc/pfs.h"
#include "pc/plog.h"
#include "pc/port_paths.h"

namespace {

// The tables live in program files; larger files are movies and archives.
enum { kMaxSearched = 16 * 1024 * 1024 };
const char kMagic[8] = {'Q', 'Z', 'K', 'F', 'I', 'N', 'D', '2'};
enum { kPathLen = 104, kWhyLen = 256, kBuildAt = 12 + kPathLen + kWhyLen, kPayload = kBuildAt + 8 };

int gScanned = 0;

uint32_t valueAt(const uint8_t* p, int width) {
    return width == 1 ? p[0] : width == 2 ? dfU16(p) : dfU32(p);
}

size_t tellPos(const DfTable* t, const DfTell& k) { return (size_t)k.row * t->rowSize + k.field; }

// How many telling values hold at `at`; the first that fails into *miss.
// The count stops, short, once fewer than `need` can hold.
int tellsHeld(const DfTable* t, const uint8_t* p, int* miss, int need = 0) {
    int held = 0, failed = 0;
    const int mayFail = t->tellCount - need;
    *miss = -1;
    for (int i = 0; i < t->tellCount; i++) {
        const DfTell& k = t->tells[i];
        if (valueAt(p + tellPos(t, k), k.width) == k.value) {
            held++;
        } else {
            if (*miss < 0) *miss = i;
            if (++failed > mayFail) return held;
        }
    }
    return held;
}

bool holdsAt(const DfTable* t, const uint8_t* bytes, size_t len, size_t at, char* why, size_t cap) {
    const size_t need = (size_t)t->rowSize * t->rowCount;
    if (at > len || len - at < need) {
        snprintf(why, cap, "the file ends inside the table");
        return false;
    }
    int miss = -1;
    if (tellsHeld(t, bytes + at, &miss) != t->tellCount) {
        const DfTell& k = t->tells[miss];
        snprintf(why, cap, "row %d byte %d is %u, not %u", k.row, k.field,
                 valueAt(bytes + at + tellPos(t, k), k.width), k.value);
        return false;
    }
    return !t->check || t->check(t, bytes, len, at, why, cap);
}

std::string cachePath(const char* dir, const DfTable* t) {
    return pcDiscCachePath(dir, (std::string("find-") + t->name + ".bin").c_str());
}

// Buffers a search reads its files into: they only grow, so a pass over
// every file of the disc allocates a few times rather than once a file.
struct FileBuf {
    std::vector<uint8_t> raw, unpacked;
};

uint8_t* grown(std::vector<uint8_t>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// The file's bytes as the tables lie in them (an RLEN file unpacked), in *b;
// null when it cannot be read.
const uint8_t* readFile(const PfsFile* f, FileBuf* b, size_t* len, bool* unpacked) {
    *len = 0;
    *unpacked = false;
    if (!f || f->size == 0 || f->size > kMaxSearched) return nullptr;
    uint8_t* bytes = grown(b->raw, (size_t)pfsDiscSectors(f->size) * 2048);
    if (!pfsDiscReadInto(f->lba, f->size, bytes)) return nullptr;
    if (!rlenIsPacked(bytes, f->size)) {
        *len = f->size;
        return bytes;
    }
    const int32_t size = rlenDeclaredSize(bytes, f->size);
    if (size <= 0) return nullptr;
    uint8_t* un = grown(b->unpacked, (size_t)size);
    const int64_t n = rlenDecode(bytes, f->size, un, (size_t)size);
    if (n <= 0) return nullptr;
    *len = (size_t)n;
    *unpacked = true;
    return un;
}

void putPath(uint8_t* dst, const std::string& s, size_t cap) {
    memset(dst, 0, cap);
    memcpy(dst, s.data(), std::min(s.size(), cap - 1));
}

// What a table is looked for by: its rows, places, pinned file and telling
// values. A cached answer is keyed by it as well as by the disc, so that a
// changed description is searched for again.
uint64_t describe(const DfTable* t) {
    uint64_t h = pfsFnv1a(PFS_FNV_BASIS, t->name, strlen(t->name) + 1);
    const uint32_t shape[5] = {t->rowSize, t->rowCount, t->align, (uint32_t)t->inFile, (uint32_t)t->tellCount};
    for (uint32_t w : shape) h = pfsFnv1a(h, &w, sizeof w);
    for (int i = 0; i < t->tellCount; i++) {
        const DfTell& k = t->tells[i];
        const uint32_t tell[4] = {(uint32_t)k.row, k.field, k.width, k.value};
        h = pfsFnv1a(h, tell, sizeof tell);
    }
    return h;
}

uint64_t cacheKey(const DfTable* t, uint64_t discHash) {
    const uint64_t d = describe(t);
    return pfsFnv1a(discHash, &d, sizeof d);
}

void saveFind(const char* dir, const DfTable* t, uint64_t hash, const DfFind& f) {
    std::vector<uint8_t> pay(kPayload, 0);
    const uint64_t build = programBuildHash();
    const auto put32 = [&pay](size_t at, uint32_t v) {
        for (int b = 0; b < 4; b++) pay[at + (size_t)b] = (uint8_t)(v >> (8 * b));
    };
    put32(0, (uint32_t)f.state);
    put32(4, (uint32_t)f.at);
    put32(8, f.unpacked ? 1u : 0u);
    put32(kBuildAt, (uint32_t)build);
    put32(kBuildAt + 4, (uint32_t)(build >> 32));
    putPath(&pay[12], f.file, kPathLen);
    putPath(&pay[12 + kPathLen], f.why, kWhyLen);
    portMkdirs(dir);
    const std::string path = cachePath(dir, t);
    if (!pcDiscCacheWrite(path.c_str(), pcDiscCacheFrame(kMagic, cacheKey(t, hash), 1, pay)))
        fprintf(stderr, "disc: cannot write %s; the disc will be searched again next time\n", path.c_str());
}

// A cached place taken only when the table still holds every value and
// property there; a cached miss of this disc only when the same build made
// it (a check changed in a new build finds what the old one refused).
bool loadFind(const char* dir, const DfTable* t, uint64_t hash, DfFind* f) {
    std::vector<uint8_t> pay;
    uint32_t found = 0;
    if (!pcDiscCacheRead(cachePath(dir, t).c_str(), kMagic, cacheKey(t, hash), kPayload, &pay, &found)) return false;
    const int state = (int)dfU32(&pay[0]);
    const size_t at = dfU32(&pay[4]);
    pay[12 + kPathLen - 1] = 0;
    pay[12 + kPathLen + kWhyLen - 1] = 0;
    const std::string file = (const char*)&pay[12];
    const std::string why = (const char*)&pay[12 + kPathLen];
    if (state == DF_MISSING || state == DF_AMBIGUOUS) {
        const uint64_t build = dfU32(&pay[kBuildAt]) | (uint64_t)dfU32(&pay[kBuildAt + 4]) << 32;
        if (build != programBuildHash()) return false;
        f->state = state;
        f->why = why + " (an earlier search of this disc)";
        f->cached = true;
        return true;
    }
    if (state != DF_FOUND) return false;
    const PfsFile* pf = pfsFindPath(file.c_str());
    size_t len = 0;
    bool unpacked = false;
    FileBuf buf;
    const uint8_t* bytes = readFile(pf, &buf, &len, &unpacked);
    if (!bytes) return false;
    char whyNot[kWhyLen];
    const bool holds = unpacked == (dfU32(&pay[8]) != 0) && holdsAt(t, bytes, len, at, whyNot, sizeof whyNot);
    if (holds) {
        f->state = DF_FOUND;
        f->file = file;
        f->at = at;
        f->unpacked = unpacked;
        f->cached = true;
        f->bytes.assign(bytes, bytes + len);
    } else if (plogOn("data", PLOG_MODS)) {
        plogLine("data", "%s: the cached place %s+0x%zx no longer holds (%s); searching again\n", t->name, file.c_str(),
                 at, whyNot);
    }
    return holds;
}

std::string hex(size_t v) {
    char b[24];
    snprintf(b, sizeof b, "%zx", v);
    return b;
}

struct Nearest {
    int held = -1;
    std::string text;  // "+0x..: what failed", after the file's path
};

std::vector<size_t> scanPlaces(const DfTable* t, const uint8_t* bytes, size_t len, Nearest* nearest);

void scanFile(const DfTable* t, const PfsFile* pf, const uint8_t* bytes, size_t len, bool unpacked, DfFind* f,
              Nearest* near) {
    Nearest miss;
    const std::vector<size_t> at = scanPlaces(t, bytes, len, &miss);
    if (at.empty()) {
        // The nearest miss of all files: more telling values held is nearer.
        if (miss.held > near->held) {
            near->held = miss.held;
            near->text = pf->path + miss.text;
        }
        return;
    }
    for (size_t a : at) {
        char place[160];
        snprintf(place, sizeof place, "%s+0x%zx", pf->path, a);
        if (f->state == DF_MISSING) {
            f->state = DF_FOUND;
            f->file = pf->path;
            f->at = a;
            f->unpacked = unpacked;
            f->bytes.assign(bytes, bytes + len);
            f->why = place;
        } else {
            f->state = DF_AMBIGUOUS;
            f->why += std::string(" and ") + place;
            f->bytes.clear();
        }
    }
}

std::vector<size_t> scanPlaces(const DfTable* t, const uint8_t* bytes, size_t len, Nearest* nearest) {
    std::vector<size_t> out;
    const size_t need = (size_t)t->rowSize * t->rowCount;
    if (!bytes || need == 0 || len < need) return out;
    const size_t step = t->align ? t->align : 1;
    char why[kWhyLen];
    // A place is looked at further only when one of its first two telling
    // values holds, so that a change to either is still reported; the places
    // where the first byte of either lies are found by memchr.
    const DfTell* lead[2] = {nullptr, nullptr};
    size_t next[2] = {0, 0};
    if (t->tellCount > 0) {
        lead[0] = &t->tells[0];
        lead[1] = &t->tells[t->tellCount > 1 ? 1 : 0];
    }
    const size_t last = len - need;  // the last place
    const auto nextPlace = [&](const DfTell* k, size_t from) {
        const size_t pos = tellPos(t, *k);
        const uint8_t first = (uint8_t)k->value;
        for (size_t q = from + pos; q <= last + pos;) {
            const void* hit = memchr(bytes + q, first, last + pos + 1 - q);
            if (!hit) break;
            q = (size_t)((const uint8_t*)hit - bytes);
            if ((q - pos) % step == 0) return q - pos;
            q++;
        }
        return (size_t)-1;
    };
    if (lead[0]) {
        next[0] = nextPlace(lead[0], 0);
        next[1] = nextPlace(lead[1], 0);
    }
    for (size_t at = 0; at <= last; at += step) {
        if (lead[0]) {
            for (int i = 0; i < 2; i++)
                if (next[i] < at) next[i] = nextPlace(lead[i], at);
            at = std::min(next[0], next[1]);
            if (at > last) break;
        }
        const uint8_t* p = bytes + at;
        if (t->tellCount > 0) {
            const DfTell& a = *lead[0];
            const DfTell& b = *lead[1];
            if (valueAt(p + tellPos(t, a), a.width) != a.value && valueAt(p + tellPos(t, b), b.width) != b.value)
                continue;
        }
        // Only a place holding every value, or a nearer miss holding at
        // least half, is worth the whole count.
        int miss = -1;
        const int need = std::min(t->tellCount, std::max((t->tellCount + 1) / 2, nearest->held + 1));
        const int held = tellsHeld(t, p, &miss, need);
        if (held < need) continue;
        // Without telling values the check runs at every place: only the
        // first place of a file where it names the property that failed is
        // kept, so its reason is written until then.
        const bool explain = t->tellCount > 0 || nearest->held < 0;
        why[0] = 0;
        if (held == t->tellCount &&
            (!t->check || t->check(t, bytes, len, at, explain ? why : nullptr, explain ? sizeof why : 0))) {
            out.push_back(at);
            continue;
        }
        if (t->tellCount == 0) {
            if (explain && why[0]) {
                nearest->held = 0;
                nearest->text = "+0x" + hex(at) + ", the first place checked, fails: " + why;
            }
            continue;
        }
        // A miss is worth naming once at least half the telling values hold.
        if (held * 2 < t->tellCount || held <= nearest->held) continue;
        nearest->held = held;
        char text[kWhyLen + 64];
        if (miss >= 0) {
            const DfTell& k = t->tells[miss];
            snprintf(text, sizeof text, "+0x%zx: row %d byte %d is %u, not %u", at, k.row, k.field,
                     valueAt(p + tellPos(t, k), k.width), k.value);
        } else {
            snprintf(text, sizeof text, "+0x%zx: %s", at, why[0] ? why : "a property of its rows fails");
        }
        nearest->text = text;
    }
    return out;
}

}  // namespace

std::vector<size_t> dfScan(const DfTable* t, const uint8_t* bytes, size_t len, std::string* nearest) {
    Nearest near;
    std::vector<size_t> out = scanPlaces(t, bytes, len, &near);
    if (nearest)
        *nearest = near.held < 0 ? std::string()
                                 : (t->tellCount ? "nearest place " : "no place has its shape; ") + near.text;
    return out;
}

namespace {

// The disc file a table is pinned to: the first file (in path order) that
// begins at the file table's sector for it.
const PfsFile* pinnedFile(int32_t file) {
    const int32_t sector = getFileSector(file);
    const PfsFile* pf = nullptr;
    if (sector <= 0 || pfsAtSector((uint32_t)sector, &pf, 1) < 1) return nullptr;
    return pf;
}

}  // namespace

namespace {

// The finds of a start's single pass, each taken once by the search that
// asks for its table next.
struct Prefetched {
    const DfTable* table;
    DfFind find;
};
std::vector<Prefetched> gPrefetched;

bool takePrefetched(const DfTable* t, DfFind* out) {
    for (size_t i = 0; i < gPrefetched.size(); i++)
        if (gPrefetched[i].table == t) {
            *out = std::move(gPrefetched[i].find);
            gPrefetched.erase(gPrefetched.begin() + (long)i);
            return true;
        }
    return false;
}

}  // namespace

void dfPrefetch(const DfTable* const* tables, int count, const char* cacheDir) {
    gPrefetched.clear();
    std::vector<DfFind> finds((size_t)count);
    dfSearch(tables, count, cacheDir, finds.data());
    for (int i = 0; i < count; i++) gPrefetched.push_back({tables[i], std::move(finds[(size_t)i])});
}

bool dfCachedFind(const DfTable* t, const char* cacheDir, DfFind* out) {
    *out = DfFind();
    if (takePrefetched(t, out) && out->state == DF_FOUND) return true;
    *out = DfFind();
    const bool found = cacheDir && loadFind(cacheDir, t, pcDiscTreeHash(), out) && out->state == DF_FOUND;
    if (!found) *out = DfFind();
    return found;
}

void dfPrefetchDone() { std::vector<Prefetched>().swap(gPrefetched); }

void dfSearch(const DfTable* const* tables, int count, const char* cacheDir, DfFind* out) {
    const uint64_t hash = pcDiscTreeHash();
    std::vector<int> pending;
    for (int i = 0; i < count; i++) {
        out[i] = DfFind();
        if (takePrefetched(tables[i], &out[i])) continue;
        if (!cacheDir || !loadFind(cacheDir, tables[i], hash, &out[i])) {
            out[i] = DfFind();
            pending.push_back(i);
        }
    }
    if (pending.empty()) return;
    std::vector<Nearest> near((size_t)count);
    std::vector<const PfsFile*> pinned((size_t)count, nullptr);
    bool anyFile = false;
    for (int i : pending) {
        if (tables[i]->inFile < 0) anyFile = true;
        else pinned[(size_t)i] = pinnedFile(tables[i]->inFile);
    }
    const PfsFile* boot = pcDiscBootFile();
    const int n = pfsList(nullptr, nullptr, 0);
    std::vector<const PfsFile*> all((size_t)(n > 0 ? n : 0));
    if (n > 0) pfsList(nullptr, all.data(), n);
    std::vector<const PfsFile*> files;
    if (boot) files.push_back(boot);
    for (const PfsFile* f : all)
        if (f != boot) files.push_back(f);
    FileBuf buf;
    for (const PfsFile* pf : files) {
        // A file is read only when a table may lie in it.
        bool wanted = anyFile;
        for (int i : pending) wanted = wanted || pinned[(size_t)i] == pf;
        if (!wanted) continue;
        size_t len = 0;
        bool unpacked = false;
        const uint8_t* bytes = readFile(pf, &buf, &len, &unpacked);
        if (!bytes) continue;
        gScanned++;
        for (int i : pending)
            if (tables[i]->inFile < 0 || pinned[(size_t)i] == pf)
                scanFile(tables[i], pf, bytes, len, unpacked, &out[i], &near[(size_t)i]);
    }
    for (int i : pending) {
        DfFind& f = out[i];
        char noFile[64];
        snprintf(noFile, sizeof noFile, "file %d is not on the disc", (int)tables[i]->inFile);
        if (f.state == DF_MISSING && tables[i]->inFile >= 0 && !pinned[(size_t)i])
            f.why = noFile;
        else if (f.state == DF_MISSING)
            f.why = std::string(tables[i]->inFile >= 0 ? "searched in file " + std::to_string(tables[i]->inFile) + ": "
                                                       : "") +
                    (near[(size_t)i].held < 0    ? std::string(tables[i]->tellCount ? "no file holds its telling values"
                                                                                     : "no place in any file has its shape")
                     : tables[i]->tellCount ? "nearest place " + near[(size_t)i].text
                                            : "no place in any file has its shape; " + near[(size_t)i].text);
        else if (f.state == DF_AMBIGUOUS)
            f.why = "two places, none taken: " + f.why;
        if (cacheDir) saveFind(cacheDir, tables[i], hash, f);
    }
}

int dfScannedFiles() { return gScanned; }

int32_t dfFileNumber(const std::string& path) {
    const PfsFile* pf = pfsFindPath(path.c_str());
    for (int32_t n = 0; pf && n < FILE_COUNT; n++)
        if (getFileSector(n) == (int32_t)pf->lba) return n;
    return -1;
}

void dfReport(const DfTable* const* tables, int count, const DfFind* finds) {
    for (int i = 0; i < count; i++) {
        const DfFind& f = finds[i];
        const DfTable* t = tables[i];
        char text[kPathLen + 96];
        if (f.state == DF_FOUND) {
            snprintf(text, sizeof text, "%s%s, offset 0x%zx, %u rows checked%s", f.file.c_str(),
                     f.unpacked ? " (unpacked)" : "", f.at, t->rowCount, f.cached ? " (cached place)" : "");
            dataReportNote(t->name, DATA_FOUND, text);
        } else {
            dataReportNote(t->name, DATA_MISSING, t->without ? f.why + "; " + t->without : f.why);
        }
    }
}
