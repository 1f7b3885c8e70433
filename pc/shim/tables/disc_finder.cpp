// Finds the game's data tables on the player's disc by their descriptions:
// one pass over the boot file and every other file per call, every telling
// value and property checked, two places refused, the place cached per disc.
#include "pc/disc_finder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/file.h"
#include "pc/cd_host.h"
#include "pc/crash_report.h"
#include "pc/data_report.h"
#include "pc/disc_keys.h"
#include "pc/game_tables.h"
#include "pc/manifest.h"
#include "pc/pfs.h"
#include "pc/log_channels.h"
#include "pc/plog.h"
#include "pc/port_paths.h"
#include "shared/le_bytes.h"

namespace {

// The tables live in program files; larger files are movies and archives.
enum { kMaxSearched = 16 * 1024 * 1024 };
// A file is scanned a stretch at a time: the places its keys give are kept
// for a stretch, not for the whole file.
enum { kStretch = 1024 * 1024 };
const char kMagic[8] = {'Q', 'Z', 'K', 'F', 'I', 'N', 'D', '2'};
enum { kPathLen = 104, kWhyLen = 256, kBuildAt = 12 + kPathLen + kWhyLen, kPayload = kBuildAt + 8 };

int gScanned = 0;

uint32_t valueAt(const uint8_t* p, int width) {
    return width == 1 ? p[0] : width == 2 ? leU16(p) : leU32(p);
}

size_t tellPos(const DfTable* t, const DfTell& k) { return (size_t)k.row * t->rowSize + k.field; }

// How many telling values hold at `at`, and the first that fails (-1: none).
// The count stops, short, once fewer than `need` can hold. Returned by
// value: a place's count is taken at every place tried, and a result written
// through a pointer would cost a guarded stack slot each time in the
// sanitized builds.
struct Held {
    int held, miss;
};

Held tellsHeld(const DfTable* t, const uint8_t* p, int need = 0) {
    Held r = {0, -1};
    int failed = 0;
    const int mayFail = t->tellCount - need;
    for (int i = 0; i < t->tellCount; i++) {
        const DfTell& k = t->tells[i];
        if (valueAt(p + tellPos(t, k), k.width) == k.value) {
            r.held++;
        } else {
            if (r.miss < 0) r.miss = i;
            if (++failed > mayFail) return r;
        }
    }
    return r;
}

bool holdsAt(const DfTable* t, const uint8_t* bytes, size_t len, size_t at, char* why, size_t cap) {
    const size_t need = (size_t)t->rowSize * t->rowCount;
    if (at > len || len - at < need) {
        snprintf(why, cap, "the file ends inside the table");
        return false;
    }
    const Held h = tellsHeld(t, bytes + at);
    if (h.held != t->tellCount) {
        const DfTell& k = t->tells[h.miss];
        snprintf(why, cap, "row %d byte %d is %u, not %u", k.row, k.field,
                 valueAt(bytes + at + tellPos(t, k), k.width), k.value);
        return false;
    }
    return !t->check || t->check(t, bytes, len, at, why, cap) > 0;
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
// null when it is not searched or cannot be read, *unread (may be null) set
// when the disc failed the read: what the file holds is then not known.
const uint8_t* readFile(const PfsFile* f, FileBuf* b, size_t* len, bool* unpacked, bool* unread = nullptr) {
    *len = 0;
    *unpacked = false;
    if (unread) *unread = false;
    if (!f || f->size == 0 || f->size > kMaxSearched) return nullptr;
    uint8_t* bytes = grown(b->raw, (size_t)pfsDiscSectors(f->size) * 2048);
    if (!pfsDiscReadInto(f->lba, f->size, bytes)) {
        if (unread) *unread = true;
        return nullptr;
    }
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
    leSet32(&pay[0], (uint32_t)f.state);
    leSet32(&pay[4], (uint32_t)f.at);
    leSet32(&pay[8], f.unpacked ? 1u : 0u);
    leSet64(&pay[kBuildAt], build);
    putPath(&pay[12], f.file, kPathLen);
    putPath(&pay[12 + kPathLen], f.why, kWhyLen);
    const std::string path = cachePath(dir, t);
    // A cache folder that cannot be written fails for every table alike: the
    // start's run of these says a few, the reason and then a count. A pipe or
    // a device in a file's place is said by what it is, which no errno names;
    // a folder that cannot be made, by why it cannot (a write in it would
    // only say that it is missing).
    if (!portMkdirs(dir)) {
        expWriteFault(kLogTables, errno,
                      "cannot write %s, as its folder cannot be made (the disc is searched again next time)",
                      path.c_str());
        return;
    }
    char why[PORT_PATH_MAX + 64];
    if (!pcDiscCacheWrite(path.c_str(), pcDiscCacheFrame(kMagic, cacheKey(t, hash), 1, pay), why, sizeof why)) {
        const int err = errno;
        if (err == EINVAL)
            expWriteFault(kLogTables, 0, "cannot write %s (the disc is searched again next time)", why);
        else
            expWriteFault(kLogTables, err, "cannot write %s (the disc is searched again next time)", path.c_str());
    }
}

// A cached place taken only when the table still holds every value and
// property there; a cached miss of this disc only when the same build made
// it (a check changed in a new build finds what the old one refused).
bool loadFind(const char* dir, const DfTable* t, uint64_t hash, DfFind* f) {
    std::vector<uint8_t> pay;
    uint32_t found = 0;
    if (!pcDiscCacheRead(cachePath(dir, t).c_str(), kMagic, cacheKey(t, hash), kPayload, &pay, &found)) return false;
    const int state = (int)leU32(&pay[0]);
    const size_t at = leU32(&pay[4]);
    pay[12 + kPathLen - 1] = 0;
    pay[12 + kPathLen + kWhyLen - 1] = 0;
    const std::string file = (const char*)&pay[12];
    const std::string why = (const char*)&pay[12 + kPathLen];
    if (state == DF_MISSING || state == DF_AMBIGUOUS) {
        const uint64_t build = leU32(&pay[kBuildAt]) | (uint64_t)leU32(&pay[kBuildAt + 4]) << 32;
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
    const bool holds = unpacked == (leU32(&pay[8]) != 0) && holdsAt(t, bytes, len, at, whyNot, sizeof whyNot);
    if (holds) {
        f->state = DF_FOUND;
        f->file = file;
        f->at = at;
        f->unpacked = unpacked;
        f->cached = true;
        f->bytes.assign(bytes, bytes + len);
    } else if (plogOn(kLogData, PLOG_MODS)) {
        plogLine(kLogData, "%s: the cached place %s+0x%zx no longer holds (%s); searching again\n", t->name, file.c_str(),
                 at, whyNot);
    }
    return holds;
}

struct Nearest {
    int held = -1;     // telling values held there
    int checked = -1;  // with every one held: the properties held before the one that failed
    std::string text;  // "+0x..: what failed", after the file's path
};

// A miss is nearer when more of its telling values hold, or as many and more
// of its properties; the first of equals stays.
bool nearer(int held, int checked, const Nearest& n) { return held > n.held || (held == n.held && checked > n.checked); }

// A place whose every telling value holds but a property fails, nearer
// than any before: the reason is asked for only here, since a table known
// by its shape alone is checked at every place. Out of line, as are the
// misses of a telling value below, so that the places that fail at once set
// up no texts.
__attribute__((noinline)) void nameFailedCheck(const DfTable* t, const uint8_t* bytes, size_t len, size_t at,
                                               int held, int checked, Nearest* nearest) {
    char why[kWhyLen] = "";
    t->check(t, bytes, len, at, why, sizeof why);
    char text[kWhyLen + 64];
    snprintf(text, sizeof text, "+0x%zx: %s", at, why[0] ? why : "a property of its rows fails");
    *nearest = {held, checked, text};
}

// A miss of a telling value, nearer than any before, named.
__attribute__((noinline)) void nameMissedValue(const DfTable* t, const uint8_t* p, size_t at, int held, int miss,
                                               Nearest* nearest) {
    const DfTell& k = t->tells[miss];
    char text[kWhyLen + 64];
    snprintf(text, sizeof text, "+0x%zx: row %d byte %d is %u, not %u", at, k.row, k.field,
             valueAt(p + tellPos(t, k), k.width), k.value);
    *nearest = {held, -1, text};
}

// The places among `keyed` (a keyed table's from its file's key pass, or the
// places its shape left) where the table holds, added to *out; null: every
// place from `from` up to `to` is tried.
void scanPlaces(const DfTable* t, const uint8_t* bytes, size_t len, const std::vector<size_t>* keyed, size_t from,
                size_t to, Nearest* nearest, std::vector<size_t>* out) {
    const size_t need = (size_t)t->rowSize * t->rowCount;
    if (!bytes || need == 0 || len < need) return;
    const size_t step = t->align ? t->align : 1;
    const auto tryPlace = [&](size_t at) {
        const uint8_t* p = bytes + at;
        // Only a place holding every value, or a nearer miss holding at
        // least half, is worth the whole count.
        const int need = std::min(t->tellCount, std::max((t->tellCount + 1) / 2, nearest->held + 1));
        const Held h = tellsHeld(t, p, need);
        const int held = h.held;
        if (held < need) return;
        if (held == t->tellCount) {
            const int checked = t->check ? t->check(t, bytes, len, at, nullptr, 0) : 1;
            if (checked > 0) {
                out->push_back(at);
                return;
            }
            if (nearer(held, -checked, *nearest)) nameFailedCheck(t, bytes, len, at, held, -checked, nearest);
            return;
        }
        // A miss is worth naming once at least half the telling values hold.
        if (held * 2 < t->tellCount || !nearer(held, -1, *nearest)) return;
        nameMissedValue(t, p, at, held, h.miss, nearest);
    };
    // A place is looked at further only when one of its first two telling
    // values holds, so that a change to either is still reported.
    if (keyed) {
        for (size_t at : *keyed) tryPlace(at);
    } else {
        for (size_t at = (from + step - 1) / step * step; at <= len - need && at < to; at += step) tryPlace(at);
    }
}

// A file's places of a table, and its nearest miss there, into the find.
void takePlaces(const PfsFile* pf, const uint8_t* bytes, size_t len, bool unpacked,
                const std::vector<size_t>& at, const Nearest& miss, DfFind* f, Nearest* near) {
    if (at.empty()) {
        // The nearest miss of all files: more telling values held is nearer.
        if (nearer(miss.held, miss.checked, *near)) *near = {miss.held, miss.checked, pf->path + miss.text};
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

}  // namespace

std::vector<size_t> dfScan(const DfTable* t, const uint8_t* bytes, size_t len, std::string* nearest) {
    Nearest near;
    DfKeyIndex keys;
    dfKeysAdd(&keys, 0, t);
    std::vector<std::vector<size_t>> keyed;
    dfKeysPlaces(&keys, bytes, len, 0, len, std::vector<char>(1, 1), &keyed);
    std::vector<size_t> out;
    scanPlaces(t, bytes, len, dfKeyed(t) ? &keyed[0] : nullptr, 0, len, &near, &out);
    if (nearest)
        *nearest = near.held < 0 ? std::string()
                                 : (t->tellCount ? "nearest place " : "no place has its shape; nearest place ") + near.text;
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

// A place a table's shape holds at, for its own search to check.
struct ShapePlace {
    const PfsFile* file;
    size_t at;
};

// The files a table may lie in that the disc failed to give: the first by
// name, the others counted.
struct Unread {
    std::string first;
    int count = 0;
    void add(const std::string& path, int n = 1) {
        if (n > 0 && count == 0) first = path;
        count += n;
    }
    std::string text() const {
        return "not searched whole: " + first +
               (count > 1 ? " and " + std::to_string(count - 1) + " more files" : std::string()) +
               " could not be read from the disc (searched again at the next start)";
    }
};

// What a table with a shape took from a start's single pass.
struct ShapePass {
    std::vector<ShapePlace> places;
    Unread unread;
};

// The finds of a start's single pass, each taken once by the search that
// asks for its table next; a table with a shape has its places instead.
struct Prefetched {
    const DfTable* table;
    DfFind find;
    bool shaped;
    ShapePass pass;
};
std::vector<Prefetched> gPrefetched;

Prefetched* prefetched(const DfTable* t) {
    for (Prefetched& p : gPrefetched)
        if (p.table == t) return &p;
    return nullptr;
}

void forget(const Prefetched* p) { gPrefetched.erase(gPrefetched.begin() + (p - gPrefetched.data())); }

// Whether this start has said that its searches keep nothing.
bool gUnkeptSaid = false;

// The tables' search, with `riders` (tables with a shape) scanned by their
// shape in the same pass when the disc is read at all: *riderPasses gets
// their places, and true is returned for a pass.
bool search(const DfTable* const* tables, int count, const char* cacheDir, DfFind* out, const DfTable* const* riders,
            int riderCount, std::vector<ShapePass>* riderPasses) {
    const uint64_t hash = pcDiscTreeHash();
    std::vector<int> pending;
    // A table whose places the start's pass gave is checked only there.
    std::vector<std::vector<ShapePlace>> only((size_t)count);
    std::vector<char> restricted((size_t)count, 0);
    std::vector<Unread> unread((size_t)(count + riderCount));
    for (int i = 0; i < count; i++) {
        out[i] = DfFind();
        Prefetched* p = prefetched(tables[i]);
        if (p && !p->shaped) {
            out[i] = std::move(p->find);
            forget(p);
            continue;
        }
        if (!cacheDir || !loadFind(cacheDir, tables[i], hash, &out[i])) {
            out[i] = DfFind();
            pending.push_back(i);
            if (p) {
                only[(size_t)i] = std::move(p->pass.places);
                unread[(size_t)i] = p->pass.unread;
                restricted[(size_t)i] = 1;
            }
        }
        if (p) forget(p);
    }
    if (pending.empty()) return false;
    // The riders follow the tables, searched by their shape.
    std::vector<DfTable> shapes;
    for (int r = 0; r < riderCount; r++) shapes.push_back(*riders[r]), shapes.back().check = riders[r]->shape;
    const int total = count + riderCount;
    const auto table = [&](int i) { return i < count ? tables[i] : &shapes[(size_t)(i - count)]; };
    for (int r = 0; r < riderCount; r++) pending.push_back(count + r);
    if (riderPasses) riderPasses->assign((size_t)riderCount, {});
    std::vector<Nearest> near((size_t)total);
    std::vector<const PfsFile*> pinned((size_t)total, nullptr);
    for (int i : pending)
        if (table(i)->inFile >= 0) pinned[(size_t)i] = pinnedFile(table(i)->inFile);
    const PfsFile* boot = pcDiscBootFile();
    const int n = pfsList(nullptr, nullptr, 0);
    std::vector<const PfsFile*> all((size_t)(n > 0 ? n : 0));
    if (n > 0) pfsList(nullptr, all.data(), n);
    std::vector<const PfsFile*> files;
    if (boot) files.push_back(boot);
    for (const PfsFile* f : all)
        if (f != boot) files.push_back(f);
    // One key pass over each file gives the places of every table searched.
    DfKeyIndex keys;
    for (int i : pending)
        if (!(i < count && restricted[(size_t)i])) dfKeysAdd(&keys, i, table(i));
    std::vector<char> on((size_t)total, 0);
    std::vector<std::vector<size_t>> keyed, places((size_t)total);
    std::vector<Nearest> miss((size_t)total);
    std::vector<size_t> shaped;
    FileBuf buf;
    for (const PfsFile* pf : files) {
        // A file is read only when a table may lie in it.
        const auto inFile = [&](int i) {
            if (i < count && restricted[(size_t)i]) {
                for (const ShapePlace& s : only[(size_t)i])
                    if (s.file == pf) return true;
                return false;
            }
            return table(i)->inFile < 0 || pinned[(size_t)i] == pf;
        };
        bool wanted = false;
        for (int i : pending) on[(size_t)i] = inFile(i), wanted = wanted || on[(size_t)i];
        if (!wanted) continue;
        size_t len = 0;
        bool unpacked = false, failed = false;
        const uint8_t* bytes = readFile(pf, &buf, &len, &unpacked, &failed);
        if (!bytes) {
            for (int i : pending)
                if (failed && on[(size_t)i]) unread[(size_t)i].add(pf->path);
            continue;
        }
        gScanned++;
        for (int i : pending) places[(size_t)i].clear(), miss[(size_t)i] = Nearest();
        for (size_t from = 0; from < len; from += kStretch) {
            const size_t to = std::min(len, from + kStretch);
            dfKeysPlaces(&keys, bytes, len, from, to, on, &keyed);
            for (int i : pending) {
                if (!on[(size_t)i]) continue;
                const DfTable* t = table(i);
                const std::vector<size_t>* at = nullptr;
                if (i < count && restricted[(size_t)i]) {
                    // Held out of the key pass: only the places its shape gave.
                    shaped.clear();
                    for (const ShapePlace& s : only[(size_t)i])
                        if (s.file == pf && s.at >= from && s.at < to) shaped.push_back(s.at);
                    at = &shaped;
                } else if (dfKeyed(t)) {
                    at = (size_t)i < keyed.size() ? &keyed[(size_t)i] : &shaped;
                    if (at == &shaped) shaped.clear();
                }
                scanPlaces(t, bytes, len, at, from, to, &miss[(size_t)i], &places[(size_t)i]);
            }
        }
        for (int i : pending) {
            if (!on[(size_t)i]) continue;
            if (i < count)
                takePlaces(pf, bytes, len, unpacked, places[(size_t)i], miss[(size_t)i], &out[i], &near[(size_t)i]);
            else
                for (size_t at : places[(size_t)i]) (*riderPasses)[(size_t)(i - count)].places.push_back({pf, at});
        }
    }
    for (int i : pending) {
        if (i >= count) continue;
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
                                            : "no place in any file has its shape; nearest place " + near[(size_t)i].text);
        else if (f.state == DF_AMBIGUOUS)
            f.why = "two places, none taken: " + f.why;
        if (f.state == DF_MISSING && unread[(size_t)i].count) f.why = unread[(size_t)i].text();
    }
    for (int r = 0; riderPasses && r < riderCount; r++) {
        const Unread& u = unread[(size_t)(count + r)];
        (*riderPasses)[(size_t)r].unread.add(u.first, u.count);
    }
    // Once the image has failed under the program, a miss may be a file it
    // could not give and a place may have a second one unread, and a table's
    // check may lean on another read before: no answer is kept, and the next
    // start with the whole disc searches again.
    const bool keep = !cdHandleLost();
    for (int i : pending)
        if (i < count && cacheDir && keep) saveFind(cacheDir, tables[i], hash, out[i]);
    if (cacheDir && !keep && !gUnkeptSaid) {
        gUnkeptSaid = true;
        plogLine(kLogTables,
                 "the disc image failed while its tables were searched: nothing this start found or missed is kept in "
                 "%s, and the next start searches again\n",
                 cacheDir);
    }
    return true;
}

}  // namespace

void dfPrefetch(const DfTable* const* tables, int count, const char* cacheDir) {
    gPrefetched.clear();
    gUnkeptSaid = false;
    std::vector<const DfTable*> plain, riders;
    for (int i = 0; i < count; i++) (tables[i]->shape ? riders : plain).push_back(tables[i]);
    std::vector<DfFind> finds(plain.size());
    std::vector<ShapePass> passes;
    const bool passed =
        search(plain.data(), (int)plain.size(), cacheDir, finds.data(), riders.data(), (int)riders.size(), &passes);
    for (size_t i = 0; i < plain.size(); i++) gPrefetched.push_back({plain[i], std::move(finds[i]), false, {}});
    // Without a pass the riders' own searches read the disc (or the cache).
    for (size_t r = 0; passed && r < riders.size(); r++)
        gPrefetched.push_back({riders[r], DfFind(), true, std::move(passes[r])});
}

bool dfCachedFind(const DfTable* t, const char* cacheDir, DfFind* out) {
    *out = DfFind();
    Prefetched* p = prefetched(t);
    if (p && !p->shaped) {
        *out = std::move(p->find);
        forget(p);
        if (out->state == DF_FOUND) return true;
    }
    *out = DfFind();
    const bool found = cacheDir && loadFind(cacheDir, t, pcDiscTreeHash(), out) && out->state == DF_FOUND;
    if (!found) *out = DfFind();
    return found;
}

void dfPrefetchDone() { std::vector<Prefetched>().swap(gPrefetched); }

void dfSearch(const DfTable* const* tables, int count, const char* cacheDir, DfFind* out) {
    search(tables, count, cacheDir, out, nullptr, 0, nullptr);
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
